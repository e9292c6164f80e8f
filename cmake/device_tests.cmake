# Helpers for the test suite. The same tests run against the host build
# (with sanitizers) and the big-endian MIPS build (under qemu).
#
#   device_unit_test(NAME SOURCES... [LIBS libs...])
#       a test program built from the sources; runs directly (under the
#       cross-compiling emulator for the target).
#   device_sandbox_test(NAME COMMAND cmd... [TIMEOUT s])
#       a command run inside the device sandbox, with the staged programs
#       laid over /bin and /etc. The environment carries DEVICE_SRC,
#       DEVICE_BUILD, DEVICE_STAGE and DEVICE_ARCH (host or mips), and
#       PYTHONPATH finds the test library (tests/lib).
#   device_fuzz_target(NAME SOURCES... [LIBS libs...])
#       a libFuzzer target, built only with DEVICE_FUZZ (clang).

set(DEVICE_STAGE ${CMAKE_BINARY_DIR}/stage)
# The one Python of every test: Debian's, which scripts/setup installs with
# the modules the tests use. A python3 found first on PATH (a version
# manager's shim, a virtual environment) may lack them, and may live where
# the user nobody cannot run it. Tests run their scripts with
# ${DEVICE_PYTHON3}; test scripts find it in their environment.
find_program(DEVICE_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
if(CMAKE_CROSSCOMPILING)
  set(DEVICE_ARCH mips)
else()
  set(DEVICE_ARCH host)
endif()
# qemu finds the target's loader and libraries in the staged root (musl), or
# in Debian's cross glibc.
if(DEVICE_LIBC STREQUAL "musl")
  set(DEVICE_QEMU_PREFIX ${DEVICE_STAGE})
else()
  set(DEVICE_QEMU_PREFIX /usr/mips-linux-gnu)
endif()
set(DEVICE_TEST_ENV
  DEVICE_SRC=${PROJECT_SOURCE_DIR}
  DEVICE_BUILD=${CMAKE_BINARY_DIR}
  DEVICE_STAGE=${DEVICE_STAGE}
  DEVICE_ARCH=${DEVICE_ARCH}
  DEVICE_PYTHON3=${DEVICE_PYTHON3}
  PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/lib
  QEMU_LD_PREFIX=${DEVICE_QEMU_PREFIX}
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)

# Lays the device's files out in the staging root before any sandbox test.
add_test(NAME stage_install
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${DEVICE_STAGE}
          ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR})
set_tests_properties(stage_install PROPERTIES FIXTURES_SETUP stage)

function(device_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    set(T_SOURCES ${T_UNPARSED_ARGUMENTS})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${DEVICE_TEST_ENV}" FIXTURES_REQUIRED stage TIMEOUT 300)
endfunction()

function(device_sandbox_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "COMMAND" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_test(NAME ${name}
    COMMAND ${PROJECT_SOURCE_DIR}/devsim/sandbox --stage ${DEVICE_STAGE} -- ${T_COMMAND})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${DEVICE_TEST_ENV}" FIXTURES_REQUIRED stage TIMEOUT ${T_TIMEOUT})
endfunction()

function(device_fuzz_target name)
  if(NOT DEVICE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  set_property(GLOBAL APPEND PROPERTY DEVICE_FUZZ_TARGETS ${name})
endfunction()
