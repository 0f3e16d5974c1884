# Helpers that turn a folder of sources into a layer library and a folder of tests into CTest entries.

# tamvik_layer(<target> GLOBS <pattern>... [DEPS <target>...] [INCLUDES <dir>...] [EXCLUDE <regex>])
# Builds a static library from every source matching the patterns (relative to the current folder).
# Its headers are C++20, which the library requires of every program that links it.
function(tamvik_layer target)
    cmake_parse_arguments(arg "" "EXCLUDE" "GLOBS;DEPS;INCLUDES" ${ARGN})
    set(sources)
    foreach(pattern IN LISTS arg_GLOBS)
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
        list(APPEND sources ${found})
    endforeach()
    if(arg_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${arg_EXCLUDE}")
    endif()
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${arg_INCLUDES})
        target_link_libraries(${target} PUBLIC ${arg_DEPS})
        target_compile_features(${target} PUBLIC cxx_std_20)
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${arg_INCLUDES})
        target_link_libraries(${target} INTERFACE ${arg_DEPS})
        target_compile_features(${target} INTERFACE cxx_std_20)
    endif()
endfunction()

# tamvik_tests(<folder> DEPS <target>...)
# Every <folder>/**/*_test.cpp becomes one test program, named by the area and the file's path in it
# (client/parameters/Iris_test.cpp gives client_parameters_Iris_test, client/Iris_test.cpp client_Iris_test);
# the sources of every support/ folder in <folder> are compiled once and linked into each.
# The file name decides the CTest label: *_net_test (run in a private network namespace), *_e2e_test
# (likewise), *_gui_test (Qt offscreen) and anything else is a unit test.
function(tamvik_tests folder)
    cmake_parse_arguments(arg "" "" "DEPS" ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    set(support)
    foreach(source IN LISTS sources)
        file(RELATIVE_PATH relative ${dir} ${source})
        if(relative MATCHES "(^|/)support/")
            list(APPEND support ${source})
        endif()
    endforeach()
    string(REPLACE "/" "_" prefix ${folder})
    # The area's fixtures are compiled once and shared by all its test programs; a static library, so
    # that a program links only the fixtures and case tables it uses.
    set(areaSupport)
    if(support)
        set(areaSupport ${prefix}_area_support)
        add_library(${areaSupport} STATIC ${support})
        target_include_directories(${areaSupport} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${dir})
        target_link_libraries(${areaSupport} PUBLIC tamvik_test_support ${arg_DEPS} GTest::gmock GTest::gtest)
        target_compile_definitions(${areaSupport} PRIVATE
            TAMVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TAMVIK_BINARY_DIR="${PROJECT_BINARY_DIR}")
    endif()
    foreach(test IN LISTS tests)
        get_filename_component(name ${test} NAME_WE)
        file(RELATIVE_PATH relative ${dir} ${test})
        string(REGEX REPLACE "\\.cpp$" "" relative ${relative})
        string(REPLACE "/" "_" relative ${relative})
        set(exe ${prefix}_${relative})
        if(TARGET ${exe})
            message(FATAL_ERROR "${test}: another target is named ${exe} already")
        endif()
        add_executable(${exe} ${test})
        target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${dir})
        target_link_libraries(${exe} PRIVATE ${areaSupport} tamvik_test_support ${arg_DEPS} GTest::gmock
                                             GTest::gtest_main)
        target_compile_definitions(${exe} PRIVATE
            TAMVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TAMVIK_BINARY_DIR="${PROJECT_BINARY_DIR}")
        set(label unit)
        set(props)
        if(name MATCHES "_net_test$")
            set(label net)
        elseif(name MATCHES "_e2e_test$")
            set(label e2e)
        elseif(name MATCHES "_gui_test$")
            set(label gui)
            set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
        endif()
        if(label STREQUAL "net" OR label STREQUAL "e2e")
            # The build folder stays in view inside, wherever it lies, with the programs and files
            # that the tests run and read.
            set_target_properties(${exe} PROPERTIES
                CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/netns-run;--keep;${PROJECT_BINARY_DIR}")
        endif()
        gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                             PROPERTIES LABELS ${label} TIMEOUT 600 ${props})
    endforeach()
endfunction()
