# Helpers that keep each folder's CMakeLists.txt to a few lines.

# ky_library(<name> [DEPS <targets...>] [EXCLUDE <regex>])
# Builds the static library ky_<name> from every .cpp below the calling folder.
function(ky_library name)
    cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
    endif()
    add_library(ky_${name} STATIC ${sources})
    target_include_directories(ky_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
    target_link_libraries(ky_${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# ky_test_suite(<name> LIBS <targets...> [PER_CASE <suite regexes...>])
# One GoogleTest program test_<name> from every *.cpp in the calling folder, each GoogleTest
# suite registered as a CTest test so that ctest -j runs them in parallel (PER_CASE: the
# suites matching these regular expressions register each case, for slow cases).
# With KY_UNITY_TESTS the suite compiles in batches of KY_UNITY_BATCH sources: every test source
# parses GoogleTest and most of the standard library and instantiates the same templates, which a
# batch does once. A test file keeps its helpers in a namespace named after the file, so that two
# files of a batch never meet.
option(KY_UNITY_TESTS "Compile each test suite in batches of sources" ON)
set(KY_UNITY_BATCH 8 CACHE STRING "Sources per batch of a test suite")
function(ky_test_suite name)
    cmake_parse_arguments(ARG "" "" "LIBS;PER_CASE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(test_${name} ${sources})
    target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(test_${name} PRIVATE
        KY_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KY_BINARY_DIR="${PROJECT_BINARY_DIR}")
    if(KY_UNITY_TESTS)
        set_target_properties(test_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KY_UNITY_BATCH})
        # GCC takes a batch's sources for headers and warns that a test class derived from a
        # fixture of the anonymous namespace could be defined twice; each source is included once.
        target_compile_options(test_${name} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
    endif()
    # The registry hive and the desktop's settings of programs under test live in the build tree,
    # never in the user's own ~/.config.
    ky_register_gtest_suites(test_${name} PER_CASE ${ARG_PER_CASE} ENVIRONMENT
        "KY_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "KY_BINARY_DIR=${PROJECT_BINARY_DIR}"
        "XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/test-config")
endfunction()

# ky_register_gtest_suites(<target> [PER_CASE <suite regexes...>] [ENVIRONMENT <VAR=value...>])
# After each build of the GoogleTest program <target>, cmake/KyGTestSuites.cmake lists its cases
# and writes the CTest tests (one per suite) into a file that this folder's CTestTestfile reads.
# KY_TESTS_PER_CASE registers every case on its own, as when bisecting a case that leans on
# what an earlier case of its suite left behind.
option(KY_TESTS_PER_CASE "Run every GoogleTest case in a process of its own" OFF)
set(KY_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KyGTestSuites.cmake)
function(ky_register_gtest_suites target)
    cmake_parse_arguments(ARG "" "" "PER_CASE;ENVIRONMENT" ${ARGN})
    if(KY_TESTS_PER_CASE)
        set(ARG_PER_CASE ".*")
    endif()
    set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
    add_custom_command(TARGET ${target} POST_BUILD
        BYPRODUCTS "${tests_file}"
        COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
                -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}" -D "TEST_ENVIRONMENT=${ARG_ENVIRONMENT}"
                -D "PER_CASE_SUITES=${ARG_PER_CASE}" -D "CTEST_FILE=${tests_file}"
                -D "TEST_DISCOVERY_TIMEOUT=60" -P "${KY_GTEST_SUITES_SCRIPT}"
        VERBATIM)
    file(WRITE "${include_file}"
        "if(EXISTS \"${tests_file}\")\n"
        "    include(\"${tests_file}\")\n"
        "else()\n"
        "    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# ky_benchmark(<name> SOURCES <files...> LIBS <targets...>)
function(ky_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(bench_${name} ${ARG_SOURCES})
    target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# Adds every sub-folder of the calling folder that has a CMakeLists.txt, in the order given
# first (dependency order), then any others alphabetically.
function(ky_add_subfolders)
    set(done "")
    foreach(dir ${ARGN})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
            list(APPEND done ${dir})
        endif()
    endforeach()
    file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(dir ${children})
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
           AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt
           AND NOT dir IN_LIST done)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# ky_qt_pch(<target>)
# Precompiles the common Qt headers for a target of the user interface: Qt's headers are most
# of every such source's compile time.
function(ky_qt_pch target)
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/ui/QtPch.h)
endfunction()
