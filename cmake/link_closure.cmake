# What linking a target brings in: the target's own links and, beneath
# them, every library's interface links (a static library's private links
# arrive there as $<LINK_ONLY:...>). Aliases count by the name they stand
# for; links hidden in other generator expressions (the imported Qt and
# Boost targets' configuration switches) are not ours and are skipped.
function(link_closure target out_var)
  set(seen)
  get_target_property(pending ${target} LINK_LIBRARIES)
  if(NOT pending)
    set(pending)
  endif()
  while(pending)
    list(POP_FRONT pending current)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" current "${current}")
    if(current MATCHES "^\\$<" OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
      continue()
    endif()
    get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND pending ${links})
    endif()
  endwhile()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

# Writes each target's link closure, one name a line, to
# <dir>/<target>.links, once every folder has defined its targets.
function(write_link_closures dir)
  foreach(target IN LISTS ARGN)
    link_closure(${target} links)
    list(JOIN links "\n" text)
    file(WRITE ${dir}/${target}.links "${text}\n")
  endforeach()
endfunction()
