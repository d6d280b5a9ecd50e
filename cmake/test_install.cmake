# Installs the build into a prefix of its own, checks what was installed, then builds
# examples/hello against the installed package alone and runs its tests.
# -DBUILD_DIR=dir -DSOURCE_DIR=dir -DWORK=dir -DGENERATOR=name -DCXX=path -DCC=path [-DLAUNCHER=path]
set(prefix ${WORK}/prefix)
# A fresh prefix every run: a header left from an earlier install would hide a missing one.
file(REMOVE_RECURSE ${prefix})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# Every installed header is public and finds what it includes among the installed headers.
set(include_dir ${prefix}/include/brumo)
file(GLOB_RECURSE headers RELATIVE ${include_dir} ${include_dir}/*)
if(NOT headers)
  message(FATAL_ERROR "no headers installed under ${include_dir}")
endif()
set(problems "")
foreach(header ${headers})
  if(header MATCHES "_internal\\.h$")
    string(APPEND problems "  ${header}: an internal header was installed\n")
  endif()
  get_filename_component(header_dir ${include_dir}/${header} DIRECTORY)
  file(STRINGS ${include_dir}/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    if(NOT EXISTS ${header_dir}/${name} AND NOT EXISTS ${include_dir}/${name}
       AND NOT EXISTS ${include_dir}/platform/${name})
      string(APPEND problems "  ${header}: includes \"${name}\", which is not installed\n")
    endif()
  endforeach()
endforeach()
# The package files name no path of the source or build tree (the build tree lies inside it
# or beside it; both would leak a path the game's machine does not have).
file(GLOB_RECURSE package_files ${prefix}/lib*/cmake/* ${prefix}/lib*/pkgconfig/*)
foreach(file ${package_files})
  file(READ ${file} text)
  foreach(tree ${SOURCE_DIR} ${BUILD_DIR})
    string(FIND "${text}" "${tree}" at)
    if(NOT at EQUAL -1)
      string(APPEND problems "  ${file}: names ${tree}\n")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "the installed package is not self-contained:\n${problems}")
endif()

# pkg-config users: the example compiles and links with the flags the file gives alone.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs "brumo >= 0.1" RESULT_VARIABLE rc
                  OUTPUT_VARIABLE flags ERROR_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config cannot resolve brumo:\n${flags}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  file(GLOB example_sources ${SOURCE_DIR}/examples/hello/*.cpp)
  # One compile a file, so that a compiler cache can keep them.
  set(objects "")
  foreach(source ${example_sources})
    get_filename_component(stem ${source} NAME_WE)
    run(${LAUNCHER} ${CXX} -std=c++20 -g0 -Wall -Wextra -Werror ${flags} -c ${source}
        -o ${WORK}/pkg-config-${stem}.o)
    list(APPEND objects ${WORK}/pkg-config-${stem}.o)
  endforeach()
  run(${CXX} ${objects} ${flags} -o ${WORK}/hello-pkg-config)
  run(${CMAKE_COMMAND} -DPROGRAM=${WORK}/hello-pkg-config -DCONTENT=${SOURCE_DIR}/examples/hello
      -DSCRIPT=${SOURCE_DIR}/examples/hello/tests/hello.script
      -DEXPECTED=${SOURCE_DIR}/examples/hello/tests/hello.expected -DWORK=${WORK}/pkg-config-script
      -P ${prefix}/lib/cmake/Brumo/brumo_run_script.cmake)
endif()

set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/hello -B ${WORK}/hello -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g0 "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror"
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
if(LAUNCHER)
  list(APPEND configure -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
run(${configure})
run(${CMAKE_COMMAND} --build ${WORK}/hello -j 4)
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK}/hello --output-on-failure
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the example's tests failed")
endif()
message(STATUS "installed package: headers self-contained, example built and tested")
