#!/usr/bin/python3
"""Writes cmake/idle_path.ld: the functions the program runs while it waits,
placed side by side at the start of its code.

The kernel maps a program's code in blocks of 16 pages around each page it
touches, so a wait that touches 30 pages spread over the binary keeps seven
blocks resident; side by side they need two. The list comes from a profile:
the program runs under callgrind on a private Xvfb, with no bus it could
reach, and only its second to ninth second counts (the start-up is over; a
warm-up run before has left the glyphs in the cache).

usage: tools/idle_path/order.py [BUILD_DIR]   (default: build)
Needs xvfb and valgrind. Run it after changing what a tick does.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(TOP, "cmake", "idle_path.ld")


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
                            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        display = pipe.readline().strip()
    if not display:
        xvfb.kill()
        sys.exit("order.py: Xvfb did not start")
    return xvfb, ":" + display


def end(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def profile(program, env, work):
    # Warm-up: the digits of a whole minute's seconds are rasterised and cached.
    warm = subprocess.Popen([program], env=env, stderr=subprocess.DEVNULL)
    time.sleep(12)
    end(warm)
    out = os.path.join(work, "callgrind.out")
    run = subprocess.Popen(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, program], env=env,
                           stderr=subprocess.DEVNULL)
    try:
        time.sleep(3)
        subprocess.run(["callgrind_control", "-z", str(run.pid)], check=True, stdout=subprocess.DEVNULL)
        time.sleep(6)
        subprocess.run(["callgrind_control", "-d", str(run.pid)], check=True, stdout=subprocess.DEVNULL)
    finally:
        end(run)
    return out + ".1"


def functions_run(dump):
    """Names (demangled) of the functions that ran instructions of their own.

    Not sorted by object: valgrind finds no object for code outside a
    binary's .text, where an earlier list has placed these functions; the
    program's own symbol table sorts them out."""
    names, run = {}, set()
    current = None
    after_call = False
    with open(dump) as lines:
        for line in lines:
            line = line.rstrip("\n")
            named = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
            if named:
                kind, key, name = named.groups()
                if name:
                    names[key] = name
                if kind == "fn":
                    current = names.get(key)
                continue
            if line.startswith("calls="):
                after_call = True
                continue
            if re.match(r"^[+-]?\d", line) or line.startswith("*"):
                if not after_call and current:
                    run.add(current)
                after_call = False
    return run


def mangled(program, demangled):
    plain = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True, check=True).stdout
    readable = subprocess.run(["nm", "-C", "--defined-only", program], capture_output=True, text=True,
                              check=True).stdout
    found = set()
    for raw, nice in zip(plain.splitlines(), readable.splitlines()):
        raw_fields, nice_fields = raw.split(" ", 2), nice.split(" ", 2)
        if len(raw_fields) == 3 and raw_fields[1] in "tTwW" and nice_fields[2] in demangled:
            found.add(raw_fields[2])
    return sorted(found)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build"))
    program = os.path.join(build, "vespra")
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ)
        env.update({"XDG_CONFIG_HOME": os.path.join(work, "config"), "XDG_CACHE_HOME": os.path.join(work, "cache"),
                    "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=/nonexistent",
                    "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"})
        env.pop("XDG_RUNTIME_DIR", None)
        xvfb, env["DISPLAY"] = start_xvfb()
        try:
            dump = profile(program, env, work)
            symbols = mangled(program, functions_run(dump))
        finally:
            end(xvfb)
    if not symbols:
        sys.exit("order.py: the profile named no function of " + program)
    with open(OUT, "w") as out:
        out.write("/* The functions the program runs while it waits, side by side (see\n"
                  "   tools/idle_path/order.py, which wrote this list from a profile). */\n")
        out.write("SECTIONS {\n  .text.idle : {\n")
        for symbol in symbols:
            out.write("    *(.text.%s)\n" % symbol)
        out.write("  }\n}\nINSERT BEFORE .text;\n")
    print("%s: %d functions" % (OUT, len(symbols)))


if __name__ == "__main__":
    main()
