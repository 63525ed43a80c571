# Cross-builds the Windows program on Linux with Debian's mingw-w64 (the posix thread model,
# which has std::thread and std::mutex) and runs its test programs under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVELLE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARVELLE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVELLE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVELLE_MINGW_PREFIX}-windres)

# Headers and libraries of the target only, programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TARVELLE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs the .exe tests through Wine in the prefix the test script prepared.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
