# Qt's and the standard library's headers were most of each source file's
# compile time: a library's sources compile eight at a time as one unit
# (CMake's unity build), so that each unit parses the headers once for all
# of its files. Measured on two cores, this took the libraries from about
# 330 s of processor time (their objects and precompiled headers) to 120 to
# 140 s; precompiled headers on top of it cost more to build than they
# saved. Files still include what they use themselves. Two files of one
# unit share one anonymous namespace, so a name kept to one file must not
# be defined alike in another file of the library.
function(nelvaris_compile_together target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()
