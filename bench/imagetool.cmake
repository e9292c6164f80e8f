# Checksum throughput of the image tool (bench/imagetool.sh runs it on the
# host and, from the target build, under qemu; linked statically for the
# target, as the tool is, so that it runs without a staged loader).
add_executable(imagetool_crc_bench ${CMAKE_CURRENT_LIST_DIR}/imagetool_crc_bench.cc)
target_link_libraries(imagetool_crc_bench PRIVATE imagetool_core)
device_static_program(imagetool_crc_bench)
