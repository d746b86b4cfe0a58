# One switch builds everything (plug-ins, tests, tools) with ASan and UBSan, so the sanitized
# test run exercises exactly the code that ships.
if(ORVALITH_SANITIZE)
    set(_orvalith_san_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
                            -fno-omit-frame-pointer)
    add_compile_options(${_orvalith_san_flags})
    add_link_options(-fsanitize=address,undefined)
endif()
