# Helpers that keep every module's CMakeLists.txt a few lines long.
#
#   mirn_module(SOURCES a.cpp b.cpp DEPS mirn_utils PRIVATE_DEPS fmt::fmt)
#     defines the library `mirn_<path>` for src/<path> (slashes become underscores),
#     e.g. src/audio_toolkit/audio -> mirn_audio_toolkit_audio. Log records of its
#     files carry the target "mirn_app_lib::<path with ::>".
#   mirn_test(SOURCES x_test.cpp DEPS mirn_support)
#     defines the test binary for tests/<path>, linked with mirn_<path>, GoogleTest
#     and its main, and one CTest entry named after the module.

find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(Threads REQUIRED)

set(MIRN_COMMON_FLAGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
# The build script has ccache hand the compiler source paths relative to the build folder,
# so that every checkout shares one cache; those must leave file names checkout-relative too.
file(RELATIVE_PATH MIRN_SOURCE_FROM_BUILD ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/+$" "" MIRN_SOURCE_FROM_BUILD "${MIRN_SOURCE_FROM_BUILD}")
if(MIRN_SOURCE_FROM_BUILD)
  list(APPEND MIRN_COMMON_FLAGS "-ffile-prefix-map=${MIRN_SOURCE_FROM_BUILD}/=")
endif()
if(MIRN_WERROR)
  list(APPEND MIRN_COMMON_FLAGS -Werror)
endif()
if(MIRN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(MIRN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()

function(mirn_add_module_dirs root)
  # A root that is itself one module (olvo_keys/) counts too.
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${root}/CMakeLists.txt)
    list(APPEND lists ${root}/CMakeLists.txt)
  endif()
  list(SORT lists)
  foreach(list_file ${lists})
    get_filename_component(dir ${list_file} DIRECTORY)
    # web/ and node_modules never hold C++ modules
    if(NOT dir MATCHES "node_modules")
      add_subdirectory(${PROJECT_SOURCE_DIR}/${dir} ${PROJECT_BINARY_DIR}/${dir})
    endif()
  endforeach()
endfunction()

function(_mirn_rel_path root out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/${root} ${CMAKE_CURRENT_SOURCE_DIR})
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

function(mirn_apply_flags target)
  target_compile_options(${target} PRIVATE ${MIRN_COMMON_FLAGS})
  if(MIRN_TEST_HOOKS)
    target_compile_definitions(${target} PRIVATE MIRN_TEST_HOOKS=1)
  endif()
endfunction()

function(mirn_module)
  cmake_parse_arguments(M "" "NAME;ROOT" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT M_ROOT)
    set(M_ROOT src)
  endif()
  _mirn_rel_path(${M_ROOT} rel)
  if(M_ROOT STREQUAL "src")
    string(REPLACE "/" "_" flat ${rel})
    set(target mirn_${flat})
    string(REPLACE "/" "::" log_path ${rel})
    set(log_target "mirn_app_lib::${log_path}")
  else()
    string(REPLACE "/" "_" flat ${M_ROOT}/${rel})
    string(REGEX REPLACE "_$" "" flat ${flat})
    set(target ${flat})
    set(log_target ${flat})
  endif()
  if(M_NAME)
    set(target ${M_NAME})
  endif()
  add_library(${target} STATIC ${M_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/${M_ROOT})
  target_link_libraries(${target} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  target_compile_definitions(${target} PRIVATE MIRN_LOG_TARGET="${log_target}")
  mirn_apply_flags(${target})
  _mirn_record_module(${target} ${M_ROOT} "${M_DEPS}" "${M_PRIVATE_DEPS}")
endfunction()

# A folder of headers only (value types shared by several modules): a target without
# sources, so that users declare it like any other module.
function(mirn_header_module)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  _mirn_rel_path(src rel)
  string(REPLACE "/" "_" flat ${rel})
  set(target mirn_${flat})
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} INTERFACE ${M_DEPS})
  _mirn_record_module(${target} src "${M_DEPS}" "")
endfunction()

# The module graph the include check compares with: target, include root, folder under
# that root, public and private dependencies, one module per line.
function(_mirn_record_module target root deps private_deps)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/${root} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE ";" "," deps "${deps}")
  string(REPLACE ";" "," private_deps "${private_deps}")
  set_property(GLOBAL APPEND PROPERTY MIRN_MODULE_GRAPH "${target}\t${root}\t${folder}\t${deps}\t${private_deps}")
endfunction()

# Writes the graph once every module is defined and checks every include against it.
function(mirn_add_module_check)
  get_property(lines GLOBAL PROPERTY MIRN_MODULE_GRAPH)
  set(text "")
  foreach(line IN LISTS lines)
    string(APPEND text "${line}\n")
  endforeach()
  set(graph ${PROJECT_BINARY_DIR}/module_graph.tsv)
  file(WRITE ${graph} "${text}")
  if(MIRN_BUILD_TESTS)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME module_boundaries
             COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/check_module_deps.py ${PROJECT_SOURCE_DIR} ${graph})
  endif()
endfunction()

function(mirn_test)
  cmake_parse_arguments(T "NO_MODULE" "NAME;MODULE" "SOURCES;DEPS;LABELS" ${ARGN})
  _mirn_rel_path(tests rel)
  string(REPLACE "/" "_" flat ${rel})
  set(target test_${flat})
  if(T_NAME)
    set(target ${T_NAME})
  endif()
  add_executable(${target} ${T_SOURCES})
  set(module mirn_${flat})
  if(T_MODULE)
    set(module ${T_MODULE})
  endif()
  if(NOT T_NO_MODULE)
    target_link_libraries(${target} PRIVATE ${module})
  endif()
  target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${target} PRIVATE MIRN_LOG_TARGET="mirn_test::${flat}"
                             MIRN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  mirn_apply_flags(${target})
  add_test(NAME ${flat} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${flat} PROPERTIES TIMEOUT 600 LABELS "${T_LABELS}"
    ENVIRONMENT "MIRN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# A pages test: Chromium runs the page test files PAGES against the native peer PEER (built
# from SOURCES on the shared peer start-up), whose path reaches them in PEER_VARIABLE. Runs
# alone: a second browser beside the WebKit page test starves it on two cores. Needs the
# pages built (scripts/test.sh builds them first).
function(mirn_page_test)
  cmake_parse_arguments(P "" "NAME;PEER;PEER_VARIABLE" "SOURCES;DEPS;PAGES;ENVIRONMENT" ${ARGN})
  add_executable(${P_PEER} ${P_SOURCES})
  target_link_libraries(${P_PEER} PRIVATE mirn_page_peer ${P_DEPS})
  mirn_apply_flags(${P_PEER})
  find_program(NPX npx)
  if(NPX)
    add_test(NAME ${P_NAME} COMMAND ${NPX} vitest run --project native ${P_PAGES}
             WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)
    set(environment "${P_PEER_VARIABLE}=$<TARGET_FILE:${P_PEER}>" ${P_ENVIRONMENT})
    set_tests_properties(${P_NAME} PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE ENVIRONMENT "${environment}")
  endif()
endfunction()

# For folders that several concepts share (src/utils, src/platform/*): every .cpp in the
# folder belongs to the module, so adding a file needs no edit here.
function(mirn_glob_module)
  cmake_parse_arguments(G "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  mirn_module(SOURCES ${sources} DEPS ${G_DEPS} PRIVATE_DEPS ${G_PRIVATE_DEPS})
endfunction()

function(mirn_glob_test)
  cmake_parse_arguments(G "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    mirn_test(SOURCES ${sources} DEPS ${G_DEPS})
  endif()
endfunction()
