# Script (cmake -P): prints the object file that the build at DATABASE (its
# compile_commands.json) makes of each source in FILES (absolute paths, ";"-separated),
# one per line, relative to the build folder, as ninja names its targets.
cmake_minimum_required(VERSION 3.25)
file(READ "${DATABASE}" database)
string(JSON count LENGTH "${database}")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
    string(JSON file GET "${database}" ${index} file)
    if(file IN_LIST FILES)
        string(JSON command GET "${database}" ${index} command)
        if(NOT command MATCHES " -o ([^ ]+)")
            message(FATAL_ERROR "The compile database names no object for ${file}")
        endif()
        set(output "${CMAKE_MATCH_1}")
        execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${output}")
    endif()
endforeach()
