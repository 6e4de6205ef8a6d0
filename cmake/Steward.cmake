# Shared build settings of the suite: warnings, sanitizers, test registration.

add_compile_options(-Wall -Wextra)

if(STEWARD_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# steward_layer(<name> [SOURCES ...] [DEPENDS ...])
# One library per layer. A layer without sources yet is an interface target, so the
# dependency graph exists from the start and later code only fills it.
#
# A layer's code is the static library <name>_archive, and <name> links it whole: classes
# register themselves through static objects, and a class that a program or module creates
# only by name (from a form description) is referenced by nothing, so a plain static link
# would drop it. Every target links the layer through <name>, so each archive is linked
# the same way wherever it appears.
function(steward_layer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} INTERFACE)
    if(ARG_SOURCES)
        set(archive ${name}_archive)
        add_library(${archive} STATIC ${ARG_SOURCES})
        set_target_properties(${archive} PROPERTIES OUTPUT_NAME ${name})
        target_include_directories(${archive} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${archive} PUBLIC ${ARG_DEPENDS})
        target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${archive}>")
    else()
        target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    endif()
endfunction()

# steward_layer_class_list(<output> LAYERS <layer>...)
# Generates <output>: the names of the classes the layers' sources register, one string
# literal and comma a line, for tests that check every one of them is known by name.
function(steward_layer_class_list output)
    cmake_parse_arguments(ARG "" "" "LAYERS" ${ARGN})
    set(sources)
    foreach(layer IN LISTS ARG_LAYERS)
        if(NOT TARGET ${layer}_archive)
            continue()
        endif()
        get_target_property(dir ${layer}_archive SOURCE_DIR)
        get_target_property(files ${layer}_archive SOURCES)
        foreach(file IN LISTS files)
            cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${dir})
            list(APPEND sources ${file})
        endforeach()
    endforeach()
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DSOURCES=${sources}"
                -P ${PROJECT_SOURCE_DIR}/cmake/ListRegisteredClasses.cmake
        DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/ListRegisteredClasses.cmake
        VERBATIM)
endfunction()

# steward_test(<name> LAYER <layer> SOURCES ... [DEPENDS ...])
# A GoogleTest program whose cases are registered with CTest under the layer's label.
function(steward_test name)
    cmake_parse_arguments(ARG "" "LAYER" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            LABELS ${ARG_LAYER}
            TIMEOUT 120
            ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()
