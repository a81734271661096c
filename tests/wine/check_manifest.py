#!/usr/bin/python3
# The application manifest of Vespra.exe: RT_MANIFEST 1 of no language, with
# Common Controls 6, the supportedOS entries of Vista to 10/11, per-monitor
# DPI awareness, and no requestedExecutionLevel (file virtualization stays on
# for the start-time file in the Windows directory).
#
#   tests/wine/check_manifest.py path/to/Vespra.exe
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

ASM_V1 = '{urn:schemas-microsoft-com:asm.v1}'
ASM_V3 = '{urn:schemas-microsoft-com:asm.v3}'
COMPATIBILITY = '{urn:schemas-microsoft-com:compatibility.v1}'
SETTINGS_2005 = '{http://schemas.microsoft.com/SMI/2005/WindowsSettings}'
SETTINGS_2016 = '{http://schemas.microsoft.com/SMI/2016/WindowsSettings}'
SUPPORTED_OS = {
    '{e2011457-1546-43c5-a5fe-008deee3d3f0}': 'Vista',
    '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}': '7',
    '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}': '8',
    '{1f676c76-80e1-4239-95bb-83d0f6d0da78}': '8.1',
    '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}': '10 and 11',
}


def fail(message):
    sys.exit('FAIL: ' + message)


def main():
    exe = sys.argv[1]
    listing = subprocess.run(['wrestool', '-l', '--type=24', exe], capture_output=True, text=True).stdout
    if "--type=24 --name=1 --language=0 " not in listing:
        fail('no RT_MANIFEST 1 of no language: ' + listing.strip())
    raw = subprocess.run(['wrestool', '-x', '--raw', '--type=24', '--name=1', exe], capture_output=True).stdout
    root = ElementTree.fromstring(raw)
    if root.tag != ASM_V1 + 'assembly':
        fail('the root is ' + root.tag)

    controls = [identity for identity in root.iter(ASM_V1 + 'assemblyIdentity')
                if identity.get('name') == 'Microsoft.Windows.Common-Controls']
    if len(controls) != 1 or controls[0].get('version') != '6.0.0.0' or \
            controls[0].get('publicKeyToken') != '6595b64144ccf1df':
        fail('no dependency on Common Controls 6')

    found = {os.get('Id') for os in root.iter(COMPATIBILITY + 'supportedOS')}
    if found != set(SUPPORTED_OS):
        fail('supportedOS entries %s, not those of Vista to 10/11' % sorted(found))

    def setting(tag):
        values = [element.text.strip() for element in root.iter(tag)]
        return values[0] if len(values) == 1 else None
    if setting(SETTINGS_2005 + 'dpiAware') != 'true/pm':
        fail('dpiAware is not true/pm')
    if setting(SETTINGS_2016 + 'dpiAwareness') != 'PerMonitorV2, PerMonitor':
        fail('dpiAwareness is not "PerMonitorV2, PerMonitor"')
    if any(element.tag.endswith('requestedExecutionLevel') or element.tag.endswith('trustInfo')
           for element in root.iter()):
        fail('it asks for an execution level, which ends file virtualization')
    print('manifest: Common Controls 6, Windows %s, per-monitor DPI aware, no execution level'
          % ', '.join(SUPPORTED_OS.values()))


main()
