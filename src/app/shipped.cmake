# What the client ships besides its binary: the language resources and SQL scripts (looked for
# beside the binary, then in the installed prefix, then in the program folder), its run-time
# modules and the sample settings.

# In the build tree they stand beside the binary, copied again whenever one changes.
file(GLOB_RECURSE ky_shipped_files RELATIVE ${KY_DATA_DIR} CONFIGURE_DEPENDS ${KY_DATA_DIR}/lang/*
     ${KY_DATA_DIR}/sql/*)
foreach(shipped ${ky_shipped_files})
    configure_file(${KY_DATA_DIR}/${shipped} ${CMAKE_CURRENT_BINARY_DIR}/${shipped} COPYONLY)
endforeach()

# cmake --install <build> --prefix <prefix>: the program in bin/, the modules in lib/kyclient/
# and the data in share/kyclient/, the places the program looks in (platform/os/ShippedFiles.h).
install(TARGETS kyclient RUNTIME DESTINATION bin)
install(TARGETS kydicomjson kydcmtkjpeg kypreview LIBRARY DESTINATION lib/kyclient)
install(DIRECTORY ${KY_DATA_DIR}/lang ${KY_DATA_DIR}/sql DESTINATION share/kyclient)
install(FILES ${KY_DATA_DIR}/settings/KyLocal.ini DESTINATION share/kyclient/settings)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/configuration.md
        DESTINATION share/doc/kyclient)
# The desktop entry names the installed program by its path, which only the install step knows.
# It is not kyclient.desktop: that one the running client writes for its file types, hidden
# from the menus, under the user's own applications/, where it would hide an entry of its name.
install(CODE [[
    set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/kyclient-search.desktop")
    message(STATUS "Installing: ${entry}")
    file(WRITE "${entry}" "[Desktop Entry]
Type=Application
Name=kyclient
GenericName=Imaging study search
Comment=Finds medical imaging studies and hands them to the image viewer
Exec=\"${CMAKE_INSTALL_PREFIX}/bin/kyclient\"
Terminal=false
Categories=Science;MedicalSoftware;
")
]])

# The same files compiled in: the first start of a binary that stands without them (neither
# beside it nor in a prefix) writes them into the program folder, as it does the sample settings.
set(ky_shipped_paths ${ky_shipped_files})
list(TRANSFORM ky_shipped_paths PREPEND ${KY_DATA_DIR}/)
set(ky_shipped_copies ${CMAKE_CURRENT_BINARY_DIR}/ShippedFileCopies.cpp)
add_custom_command(
    OUTPUT ${ky_shipped_copies}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/gen_embed_files.py ${ky_shipped_copies} kShippedFiles
            ${KY_DATA_DIR} ${ky_shipped_paths}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/gen_embed_files.py ${ky_shipped_paths}
    COMMENT "Embedding the language resources and SQL scripts")
target_sources(kyclient PRIVATE ${ky_shipped_copies})
