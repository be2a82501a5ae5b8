# Runs at install time (cpack's staging folder, or `cmake --install`): the files every
# installation receives, a manual page per program from its --help, the package's
# documents. Set by the caller: OV_STAGE, OV_BIN_DIR, OV_SOURCE_DIR, OV_PACKAGE_LIB,
# OV_PACKAGE_NAME, OV_PACKAGE_VERSION, OV_SETUP, OV_PACKAGE_PROGRAMS.

function(ov_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${result}):\n${output}")
  endif()
endfunction()

# gzip -9n: no name and no time stamp in the header, so the same input packs the same.
function(ov_gzip file)
  ov_run(gzip -9nf ${file})
endfunction()

set(installation ${OV_STAGE}/${OV_PACKAGE_LIB}/installation)
file(REMOVE_RECURSE ${installation})
ov_run(${OV_SOURCE_DIR}/tools/make-install.sh --package-files ${OV_BIN_DIR} ${installation})
file(CHMOD_RECURSE ${installation} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
     WORLD_EXECUTE)

# Manual pages: the program's own --help is the text; the one-line summaries are these.
set(summary_ovMigStart "startet und überwacht die Migration einer Orvanto-Installation")
set(summary_ovDataCopy "kopiert die alte Hauptdatenbank in die neue")
set(summary_ovImgCopy "kopiert die Bilder der alten Bilddatenbank in die neue")
set(summary_ovDBUpdate "bringt eine alte Hauptdatenbank auf die nötige Strukturversion")
set(summary_ovOldDb "zeigt, was eine alte Firebird-Datenbankdatei enthält")
set(summary_ovmig-setup "richtet einen Installationsordner für die Migration ein")
set(man_dir ${OV_STAGE}/share/man/man1)
file(MAKE_DIRECTORY ${man_dir})
set(pages)
foreach(program IN LISTS OV_PACKAGE_PROGRAMS)
  list(APPEND pages ${program} ${OV_BIN_DIR}/${program})
endforeach()
list(APPEND pages ovmig-setup ${OV_SETUP})
while(pages)
  list(POP_FRONT pages name path)
  set(summary "${summary_${name}}")
  if(NOT summary)
    set(summary "Programm der Orvanto-Migration")
  endif()
  # The summary goes in through a file: help2man would take an argument's UTF-8 for Latin-1.
  set(name_section ${man_dir}/${name}.h2m)
  file(WRITE ${name_section} "[NAME]\n${name} \\- ${summary}\n")
  ov_run(${CMAKE_COMMAND} -E env --unset=DISPLAY QT_QPA_PLATFORM=offscreen
         help2man --no-info --locale=C.UTF-8 --section=1 --version-string=${OV_PACKAGE_VERSION}
         --include=${name_section} --output=${man_dir}/${name}.1 ${path})
  file(REMOVE ${name_section})
  ov_gzip(${man_dir}/${name}.1)
endwhile()

set(doc_dir ${OV_STAGE}/share/doc/${OV_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc_dir})
file(COPY_FILE ${CMAKE_CURRENT_LIST_DIR}/copyright ${doc_dir}/copyright)
file(COPY_FILE ${CMAKE_CURRENT_LIST_DIR}/changelog ${doc_dir}/changelog.Debian)
ov_gzip(${doc_dir}/changelog.Debian)
file(CHMOD ${doc_dir}/copyright ${doc_dir}/changelog.Debian.gz PERMISSIONS OWNER_READ OWNER_WRITE
     GROUP_READ WORLD_READ)
file(GLOB man_pages ${man_dir}/*.gz)
file(CHMOD ${man_pages} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
