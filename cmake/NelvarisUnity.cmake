# Qt's and the standard library's headers were most of each source file's
# compile time: a library's sources compile eight at a time as one unit
# (CMake's unity build), so that each unit parses the headers once for all
# of its files. Measured on two cores, this took the libraries from about
# 230 s of processor time to about 100 s; precompiled headers on top of it
# cost more to build than they saved. Files still include what they use
# themselves, and a name kept to one file lives in its anonymous namespace
# under a name of its own: two files of one unit share that namespace.
function(nelvaris_compile_together target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()
