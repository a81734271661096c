# Cross-building the 32-bit Windows program with Debian's mingw-w64
# (g++-mingw-w64-i686). Libraries built for the target (libjpeg, GoogleTest)
# are found under the install prefixes listed in VESPRA_TARGET_PREFIXES.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VESPRA_MINGW_TRIPLET i686-w64-mingw32)
# The win32 threading flavour: the POSIX one links winpthreads, which imports
# GetTickCount64 and so needs Vista; this one runs on Windows XP. Its GCC 12
# library has no std::mutex, which only GoogleTest wants (tests/wine/gtest_custom).
set(CMAKE_C_COMPILER ${VESPRA_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${VESPRA_MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${VESPRA_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${VESPRA_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${VESPRA_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${VESPRA_MINGW_TRIPLET}-strip CACHE FILEPATH "")

set(VESPRA_TARGET_PREFIXES "" CACHE STRING "Install prefixes of libraries built for the target")
set(CMAKE_FIND_ROOT_PATH /usr/${VESPRA_MINGW_TRIPLET} ${VESPRA_TARGET_PREFIXES})
# Programs run on the build machine; libraries and headers come from the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Executables run without any DLL beyond Windows' own, and stay small: the
# linker drops every function and datum nothing refers to.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_RELEASE_INIT "-Os -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os -DNDEBUG")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--gc-sections")
