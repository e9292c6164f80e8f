# 32-bit big-endian MIPS on musl, the switch's own C library: Debian's cross
# g++ compiles against musl's headers and links musl's start files and libc
# in place of the cross glibc. musl is built by scripts/setup into .deps/musl.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_C_COMPILER mips-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mips-linux-gnu-g++)

get_filename_component(MUSL_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.deps/musl ABSOLUTE)
if(NOT EXISTS ${MUSL_ROOT}/lib/libc.a)
  message(FATAL_ERROR "musl is not built: run scripts/setup")
endif()
execute_process(COMMAND mips-linux-gnu-gcc -print-file-name=include
  OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND mips-linux-gnu-gcc -print-libgcc-file-name
  OUTPUT_VARIABLE gcc_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(gcc_libdir ${gcc_libgcc} DIRECTORY)
set(cxx_include /usr/mips-linux-gnu/include/c++/12)

# The link half lives in a specs file: musl's crt files, its dynamic loader
# and libc, and the compiler's own crtbegin/crtend and libgcc.
set(MUSL_LIB ${MUSL_ROOT}/lib)
set(GCC_LIB ${gcc_libdir})
configure_file(${CMAKE_CURRENT_LIST_DIR}/mips-linux-musl.specs.in ${MUSL_ROOT}/mips-linux-musl.specs @ONLY)

# What libstdc++ and libgcc ask of glibc, in an archive the specs link after
# libc (only the test programs that use libstdc++ take anything of it).
set(compat_src ${CMAKE_CURRENT_LIST_DIR}/musl_glibc_compat.c)
set(compat_lib ${MUSL_ROOT}/lib/libglibc_compat.a)
if(NOT EXISTS ${compat_lib} OR ${compat_src} IS_NEWER_THAN ${compat_lib})
  execute_process(
    COMMAND mips-linux-gnu-gcc -Os -fPIC -nostdinc -isystem ${gcc_include} -c ${compat_src}
            -o ${MUSL_ROOT}/lib/glibc_compat.o
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND mips-linux-gnu-ar rcs ${compat_lib} ${MUSL_ROOT}/lib/glibc_compat.o
    COMMAND_ERROR_IS_FATAL ANY)
endif()

set(musl_c_flags "-nostdinc -isystem ${gcc_include} -isystem ${MUSL_ROOT}/include")
set(CMAKE_C_FLAGS_INIT "${musl_c_flags}")
# libstdc++ was configured on glibc: its headers ask for glibc's version and
# name the locale type the glibc way.
set(CMAKE_CXX_FLAGS_INIT "-nostdinc -isystem ${cxx_include} -isystem ${cxx_include}/mips-linux-gnu ${musl_c_flags} \"-D__GLIBC_PREREQ(a,b)=0\" -D__locale_t=locale_t")
# The device programs use nothing of libstdc++; test programs that do take
# the static archive, which needs nothing of glibc for what they use.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-specs=${MUSL_ROOT}/mips-linux-musl.specs -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-specs=${MUSL_ROOT}/mips-linux-musl.specs -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-specs=${MUSL_ROOT}/mips-linux-musl.specs -static-libstdc++")

set(CMAKE_FIND_ROOT_PATH ${MUSL_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(DEVICE_LIBC musl)
# Test programs of the target run under user-mode qemu, with musl's loader.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mips-static;-L;${MUSL_ROOT})
