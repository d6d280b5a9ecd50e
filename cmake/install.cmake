# Installs the framework: headers, static libraries and the `brumo` program under the prefix, a
# CMake package (find_package(Brumo 0.1)) and a pkg-config file. Included after every module
# exists, so Brumo::framework links all of them.
include(CMakePackageConfigHelpers)

get_property(BRUMO_EXPORTED GLOBAL PROPERTY BRUMO_EXPORTED_TARGETS)
add_library(brumo_framework INTERFACE)
target_link_libraries(brumo_framework INTERFACE ${BRUMO_EXPORTED})
brumo_export(brumo_framework)

set(BRUMO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Brumo)
install(EXPORT BrumoTargets NAMESPACE Brumo:: DESTINATION ${BRUMO_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/BrumoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/BrumoConfig.cmake INSTALL_DESTINATION ${BRUMO_CMAKE_DIR})
# Before 1.0 a minor version may break its callers: 0.1 accepts 0.1.x only.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/BrumoConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/BrumoConfig.cmake ${PROJECT_BINARY_DIR}/BrumoConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/BrumoScriptTest.cmake ${PROJECT_SOURCE_DIR}/cmake/brumo_run_script.cmake
  DESTINATION ${BRUMO_CMAKE_DIR})

# pkg-config: the static libraries in link order (a library before those it uses; the modules
# were created in dependency order), then what they use.
set(BRUMO_PC_LIBS "")
foreach(target ${BRUMO_EXPORTED})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    set(BRUMO_PC_LIBS "-l${target} ${BRUMO_PC_LIBS}")
  endif()
endforeach()
string(STRIP "${BRUMO_PC_LIBS}" BRUMO_PC_LIBS)
# The prefix is found from the file's own place, so `cmake --install --prefix` anywhere works.
set(BRUMO_PC_PREFIX "\${pcfiledir}/..")
string(REPLACE "/" ";" libdir_parts ${CMAKE_INSTALL_LIBDIR})
foreach(part ${libdir_parts})
  string(APPEND BRUMO_PC_PREFIX "/..")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/brumo.pc.in ${PROJECT_BINARY_DIR}/brumo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/brumo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The installed package as a game uses it: install into a prefix in the build tree, check what
# was installed, build examples/hello against it from a build folder of its own and run its
# script test. Plain builds only: a sanitizer build's libraries need the sanitizer's link flags,
# which a consumer does not get.
if(NOT BRUMO_SANITIZE AND NOT BRUMO_FUZZ)
  set(BRUMO_LAUNCHER "")
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set(BRUMO_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  add_test(NAME install_example
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DWORK=${PROJECT_BINARY_DIR}/install-test -DGENERATOR=${CMAKE_GENERATOR}
            -DCXX=${CMAKE_CXX_COMPILER} -DCC=${CMAKE_C_COMPILER} -DLAUNCHER=${BRUMO_LAUNCHER}
            -P ${PROJECT_SOURCE_DIR}/cmake/test_install.cmake)
  set_tests_properties(install_example PROPERTIES LABELS "install" TIMEOUT 600)
endif()
