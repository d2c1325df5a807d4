# lld links the large instrumented test programs several times faster than the default linker.
option(TAVIMO_LLD "Link with lld when the compiler can" ON)
if(TAVIMO_LLD)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=lld" TAVIMO_HAS_LLD)
    if(TAVIMO_HAS_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()
