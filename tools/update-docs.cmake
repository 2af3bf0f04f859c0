# Writes the key card that `pliv-keys --card FORMAT` prints into README.md and doc/pliv.1,
# between each file's BEGIN KEY CARD and END KEY CARD marker lines (kept as they are).
# Run through the update-docs target: cmake -DKEYS=path/to/pliv-keys -DSOURCE=dir -P this.

function(replace_card file format begin end)
  execute_process(COMMAND ${KEYS} --card ${format} OUTPUT_VARIABLE card RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pliv-keys --card ${format} failed")
  endif()
  file(READ ${file} text)
  string(FIND "${text}" "${begin}" b)
  string(FIND "${text}" "${end}" e)
  if(b LESS 0 OR e LESS b)
    message(FATAL_ERROR "${file}: no ${begin} ... ${end} markers")
  endif()
  # Keep the begin marker's whole line.
  string(SUBSTRING "${text}" ${b} -1 rest)
  string(FIND "${rest}" "\n" nl)
  math(EXPR head_len "${b} + ${nl} + 1")
  string(SUBSTRING "${text}" 0 ${head_len} head)
  string(SUBSTRING "${text}" ${e} -1 tail)
  file(WRITE ${file} "${head}${card}${tail}")
endfunction()

replace_card(${SOURCE}/README.md markdown "<!-- BEGIN KEY CARD" "<!-- END KEY CARD")
replace_card(${SOURCE}/doc/pliv.1 roff ".\\\" BEGIN KEY CARD" ".\\\" END KEY CARD")
