# Compiles every core source as the DOS build does, into a scratch
# directory, and fails on the first error or warning.
include(${SOURCE_DIR}/core_sources.cmake)
set(scratch ${CMAKE_CURRENT_BINARY_DIR}/freestanding_m16)
file(MAKE_DIRECTORY ${scratch})
foreach(source ${CARDPEEK_CORE_SOURCES} ${CARDPEEK_HOST_CORE_SOURCES})
    get_filename_component(name ${source} NAME_WE)
    execute_process(
        COMMAND g++ -std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti
                -fno-pic -nostdlib -Os -Wall -Wextra -Wpedantic -Werror
                -I${SOURCE_DIR} -c ${SOURCE_DIR}/${source} -o ${scratch}/${name}.o
        RESULT_VARIABLE result
        ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${source} does not compile freestanding for -m16:\n${errors}")
    endif()
endforeach()
message(STATUS "all core sources compile freestanding for -m16")
