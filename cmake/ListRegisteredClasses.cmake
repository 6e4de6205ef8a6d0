# cmake -DOUTPUT=<file> -DSOURCES=<a;b;...> -P ListRegisteredClasses.cmake
# Writes the name of every class the sources register with STEWARD_REGISTER_CLASS, as
# C++ string literals, one a line.
set(names)
foreach(source IN LISTS SOURCES)
    file(STRINGS ${source} lines REGEX "^[ \t]*STEWARD_REGISTER_CLASS\\(")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*STEWARD_REGISTER_CLASS\\([ \t]*([A-Za-z_][A-Za-z0-9_]*).*"
                             "\\1" name "${line}")
        list(APPEND names ${name})
    endforeach()
endforeach()
list(SORT names)
set(text "")
foreach(name IN LISTS names)
    string(APPEND text "\"${name}\",\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
