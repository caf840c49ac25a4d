# The parts without Qt, built on their own (see VYR_NATIVE_PARTS_ONLY).
# VYR_JSON_INCLUDE names a folder with nlohmann/json.hpp when the toolchain
# has no nlohmann_json package.
add_library(vyr_warnings INTERFACE)
target_compile_options(vyr_warnings INTERFACE -Wall -Wextra -Werror)
add_library(vyr_json INTERFACE)
if(VYR_JSON_INCLUDE)
  target_include_directories(vyr_json SYSTEM INTERFACE ${VYR_JSON_INCLUDE})
else()
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(vyr_json INTERFACE nlohmann_json::nlohmann_json)
endif()

add_subdirectory(src/duskway)

# The tunnel library's stand-in, under the library's own name; without
# libsodium where the toolchain has none (its key call then answers an error).
add_library(corvel_sim SHARED tunnel/simulator.cpp)
target_include_directories(corvel_sim PRIVATE tunnel)
target_link_libraries(corvel_sim PRIVATE vyr_json vyr_warnings)
set_target_properties(corvel_sim PROPERTIES OUTPUT_NAME corvel1743638400 PREFIX "" CXX_VISIBILITY_PRESET hidden)
# (pkg-config would answer for the build machine, not the target.)
find_package(PkgConfig)
if(PkgConfig_FOUND AND NOT CMAKE_CROSSCOMPILING)
  pkg_check_modules(SIM_SODIUM IMPORTED_TARGET libsodium)
endif()
if(SIM_SODIUM_FOUND)
  target_link_libraries(corvel_sim PRIVATE PkgConfig::SIM_SODIUM)
else()
  target_compile_definitions(corvel_sim PRIVATE CORVEL_NO_SODIUM)
endif()

if(WIN32)
  target_link_libraries(corvel_sim PRIVATE ws2_32 -static)
  target_link_options(corvel_sim PRIVATE -static-libgcc -static-libstdc++)
  target_link_options(duskway_plugin PRIVATE -static-libgcc -static-libstdc++)
  add_library(win_instance_mutex OBJECT src/platform/win_instance_mutex.cpp)
  target_link_libraries(win_instance_mutex PRIVATE vyr_warnings)
endif()
