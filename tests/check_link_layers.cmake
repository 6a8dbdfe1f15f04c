# The layers at link time (layers/CMakeLists.txt) for the tree SOURCE_DIR:
# configured and built in SCRATCH_DIR with the compiler CXX. Fails with the
# linker's lines on each symbol that a layer takes from a layer above it.
#
#   cmake -DSOURCE_DIR=... -DSCRATCH_DIR=... -DGENERATOR=... -DCXX=... -P this file
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH_DIR})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/layers -B ${SCRATCH_DIR} -G ${GENERATOR}
            -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Debug -DLAYER_SOURCE_DIR=${SOURCE_DIR}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring the layers' libraries failed:\n${out}${err}")
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${SCRATCH_DIR} -j2
    RESULT_VARIABLE result
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    # GNU ld: "undefined reference to `f()'"; lld: "undefined symbol: f()".
    string(REGEX MATCHALL "[^\n]*undefined (reference to|symbol:)[^\n]*" undefined "${out}${err}")
    if(undefined)
        list(REMOVE_DUPLICATES undefined)
        list(JOIN undefined "\n  " text)
        message(FATAL_ERROR "a layer uses what a layer above it defines:\n  ${text}\n")
    endif()
    message(FATAL_ERROR "building the layers' libraries failed:\n${out}${err}")
endif()
file(REMOVE_RECURSE ${SCRATCH_DIR})
message(STATUS "every layer links with the layers below it alone")
