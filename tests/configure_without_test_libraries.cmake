# Configures and builds the project in scratch trees as if GoogleTest and
# Google Benchmark were not installed: the program must still configure and
# build, with one message naming both packages; with
# CARDPEEK_REQUIRE_TEST_LIBRARIES (what the test command sets) the configure
# step must stop and say which package to install.
#
#   cmake -DSOURCE_DIR=... -DSCRATCH_DIR=... -DGENERATOR=... -DCXX=... -P this file
set(withoutLibraries -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
file(REMOVE_RECURSE ${SCRATCH_DIR})

function(configure tree)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${SCRATCH_DIR}/${tree} -G ${GENERATOR}
                -DCMAKE_CXX_COMPILER=${CXX} ${ARGN}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE out
        ERROR_VARIABLE err)
    set(result ${result} PARENT_SCOPE)
    set(output "${out}${err}" PARENT_SCOPE)
endfunction()

function(expect_in text part what)
    string(FIND "${text}" "${part}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${what} lacks \"${part}\":\n${text}")
    endif()
endfunction()

# Only a compiler: configures, says once what is left out, builds the program.
configure(plain ${withoutLibraries})
if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring without the test libraries failed:\n${output}")
endif()
expect_in("${output}" "Not building the tests and checksum_bench: " "the configure output")
expect_in("${output}" "libgtest-dev" "the configure output")
expect_in("${output}" "libbenchmark-dev" "the configure output")
string(REGEX MATCHALL "Not building" mentions "${output}")
list(LENGTH mentions count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "the missing libraries are to be named once, not ${count} times:\n${output}")
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${SCRATCH_DIR}/plain -j4
    RESULT_VARIABLE result
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT EXISTS ${SCRATCH_DIR}/plain/cardpeek)
    message(FATAL_ERROR "building without the test libraries failed:\n${out}${err}")
endif()
execute_process(COMMAND ${SCRATCH_DIR}/plain/cardpeek --version RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the program built without the test libraries does not run")
endif()

# The test command requires both and names the package to install.
configure(required ${withoutLibraries} -DCARDPEEK_REQUIRE_TEST_LIBRARIES=ON)
if(result EQUAL 0)
    message(FATAL_ERROR "CARDPEEK_REQUIRE_TEST_LIBRARIES configured without GoogleTest")
endif()
expect_in("${output}" "apt-get install libgtest-dev libbenchmark-dev" "the configure error")

file(REMOVE_RECURSE ${SCRATCH_DIR})
message(STATUS "without GoogleTest and Google Benchmark the program builds; the test command stops")
