# Latency of the client call against the fork/exec floor and system().
add_executable(execd_bench ${CMAKE_CURRENT_LIST_DIR}/execd_bench.cc)
target_link_libraries(execd_bench PRIVATE ztsystemexec)
