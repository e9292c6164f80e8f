# Start-up of the polled CGI answer (upload_status) against `true` built the
# same way, static and dynamic (bench/cgi_start.sh). data.cgi itself is linked
# as the device ships it; its other linking is built beside it here.
if(DEVICE_SANITIZE OR DEVICE_FUZZ)
  return()  # the sanitizers' runtimes cannot be linked statically
endif()
foreach(link static dynamic)
  add_executable(bench_true_${link} ${CMAKE_CURRENT_LIST_DIR}/true_main.cc)
endforeach()
target_link_options(bench_true_static PRIVATE -static)
add_executable(bench_data_cgi_dynamic $<TARGET_OBJECTS:cgi_entry>)
target_link_libraries(bench_data_cgi_dynamic PRIVATE cgi_upload)
