# The links' benchmarks; include() this from bench/CMakeLists.txt (it needs lenzo_core and
# Google Benchmark). The simulator is built with it so BM_SerialWaitModeStatus and
# BM_TelnetStatusRoundTrip have a device to talk to.
find_package(benchmark REQUIRED)
add_executable(links_bench ${CMAKE_CURRENT_LIST_DIR}/links_bench.cpp)
target_link_libraries(links_bench PRIVATE lenzo_core benchmark::benchmark)
if(TARGET psu-sim)
  add_dependencies(links_bench psu-sim)
endif()
