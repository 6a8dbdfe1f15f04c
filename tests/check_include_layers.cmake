# The folders' layers (layers.cmake), read off the include lines of every
# file under the folders of SOURCE_DIR, whatever its name ends in: each
# folder may include only its own layer and the layers below it, and the two
# platforms of platform/ not each other. An include is judged where the
# compiler can find it: a quoted name beside the including file and from the
# tree's top, an angle-bracket name from the top, both with `.` and `..`
# resolved and symbolic links followed. An include whose file is not written
# out (a macro, a comment before the name) cannot be judged and is refused.
# The C++20 header-unit import and the digraph `%:` count as includes too.
# Fails with one line per include that runs upward.
#
#   cmake -DSOURCE_DIR=... -P this file
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

# The layer of a path inside the tree, from 0 at the bottom; -1 for a path
# outside the layers' folders (such as a system header's name).
function(layer_of path out)
    set(level -1)
    if(path MATCHES "^([^/]+)/")
        set(top ${CMAKE_MATCH_1})
        set(index 0)
        foreach(layer ${CARDPEEK_LAYERS})
            string(REPLACE "," ";" folders "${layer}")
            if(top IN_LIST folders)
                set(level ${index})
            endif()
            math(EXPR index "${index} + 1")
        endforeach()
    endif()
    set(${out} ${level} PARENT_SCOPE)
endfunction()

# The platform of a path under platform/ (platform/host, platform/dos), or
# empty for the shared files at platform/'s top and for every other path.
function(platform_of path out)
    set(found "")
    foreach(platform ${CARDPEEK_PLATFORMS})
        string(FIND "${path}" "${platform}/" at)
        if(at EQUAL 0)
            set(found ${platform})
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The tree-relative path that `name` reaches from `base` (a folder of the
# tree, empty for the top), with `.`, `..` and symbolic links resolved;
# starts with "../" when it leaves the tree.
function(resolve base name out)
    if(base STREQUAL "")
        set(joined "${name}")
    else()
        set(joined "${base}/${name}")
    endif()
    cmake_path(SET path NORMALIZE "${joined}")
    if(EXISTS ${SOURCE_DIR}/${path})
        file(REAL_PATH ${SOURCE_DIR}/${path} real)
        file(REAL_PATH ${SOURCE_DIR} root)
        cmake_path(RELATIVE_PATH real BASE_DIRECTORY ${root} OUTPUT_VARIABLE path)
    endif()
    set(${out} "${path}" PARENT_SCOPE)
endfunction()

set(violations "")
# Appends a line for `source` reaching `target` when that runs upward.
function(judge source sourceLevel target written)
    set(line "")
    if(target MATCHES "^\\.\\.(/|$)")
        set(line "${source} includes ${written}, outside the source tree")
    else()
        layer_of("${target}" targetLevel)
        platform_of("${source}" sourcePlatform)
        platform_of("${target}" targetPlatform)
        if(targetLevel GREATER sourceLevel)
            string(FIND "${source}" "platform/" inPlatform)
            if(NOT (inPlatform EQUAL 0 AND target IN_LIST CARDPEEK_PLATFORM_MAY_INCLUDE))
                set(line "${source} includes ${target}")
            endif()
        elseif(NOT targetPlatform STREQUAL "" AND NOT targetPlatform STREQUAL sourcePlatform)
            set(line "${source} includes ${target}")
        endif()
        if(line AND NOT target STREQUAL written)
            string(APPEND line " (written \"${written}\")")
        endif()
    endif()
    if(line)
        set(lines ${violations})
        if(NOT "${line}" IN_LIST lines)
            set(violations "${violations};${line}" PARENT_SCOPE)
        endif()
    endif()
endfunction()

set(index 0)
foreach(layer ${CARDPEEK_LAYERS})
    string(REPLACE "," ";" folders "${layer}")
    foreach(folder ${folders})
        if(folder STREQUAL "programs")
            continue() # the top: nothing lies above it
        endif()
        file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
             ${SOURCE_DIR}/${folder}/*)
        list(SORT sources)
        foreach(source ${sources})
            cmake_path(GET source PARENT_PATH sourceDir)
            file(STRINGS ${SOURCE_DIR}/${source} directives
                 REGEX "^[ \t]*(#|%:|(export[ \t]+)?import[ \t]*[<\"])")
            foreach(line ${directives})
                # Comments within the line are blanks to the preprocessor.
                string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " bare "${line}")
                if(NOT bare MATCHES "^[ \t]*((#|%:)[ \t]*(include_next|include|import)|(export[ \t]+)?import)([^A-Za-z0-9_].*)?$")
                    continue() # another directive
                endif()
                string(STRIP "${CMAKE_MATCH_5}" rest)
                if(rest MATCHES "^\"([^\"]*)\"")
                    set(name "${CMAKE_MATCH_1}")
                    resolve("${sourceDir}" "${name}" beside)
                    resolve("" "${name}" fromTop)
                    set(targets ${beside})
                    if(NOT fromTop MATCHES "^\\.\\.(/|$)")
                        list(APPEND targets ${fromTop}) # else only the name beside is found
                    endif()
                elseif(rest MATCHES "^<([^>]*)>")
                    set(name "${CMAKE_MATCH_1}")
                    resolve("" "${name}" fromTop)
                    set(targets ${fromTop})
                    if(fromTop MATCHES "^\\.\\.(/|$)")
                        set(targets "") # not a name in the tree
                    endif()
                else()
                    string(STRIP "${line}" shown)
                    list(APPEND violations
                         "${source} includes a file it does not name (${shown}): write the name out")
                    continue()
                endif()
                foreach(target ${targets})
                    judge(${source} ${index} "${target}" "${name}")
                endforeach()
            endforeach()
        endforeach()
    endforeach()
    math(EXPR index "${index} + 1")
endforeach()
list(REMOVE_ITEM violations "")
if(violations)
    # Indented, so that each line stays one line in the message.
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "includes that run upward:\n  ${text}\n")
endif()
message(STATUS "every include runs downward")
