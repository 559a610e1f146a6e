# Writes the manual page from the program's own --help text, so the two never differ.
#   cmake -DPROGRAM=<pellomir> -DVERSION=<x.y> -DOUTPUT=<pellomir.1> -P manpage.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status
                ENCODING UTF-8)
if(NOT status EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()

# roff: backslashes and leading dots or quotes must not be read as requests.
function(roff_escape var text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

string(REPLACE "\n" ";" lines "${help}")
set(synopsis "")
set(description "")
set(options "")
set(section "head")
foreach(line IN LISTS lines)
  if(line MATCHES "^Usage: pellomir (.*)$")
    roff_escape(synopsis "${CMAKE_MATCH_1}")
  elseif(line STREQUAL "Options:")
    set(section "options")
  elseif(section STREQUAL "options" AND line MATCHES "^  (-[^ ].*[^ ]) +  ([^ ].*)$")
    roff_escape(names "${CMAKE_MATCH_1}")
    roff_escape(text "${CMAKE_MATCH_2}")
    string(APPEND options ".TP\n.B ${names}\n${text}\n")
  elseif(section STREQUAL "head")
    if(line STREQUAL "")
      string(APPEND description ".PP\n")
    else()
      roff_escape(text "${line}")
      string(APPEND description "${text}\n")
    endif()
  endif()
endforeach()

string(REGEX REPLACE "\\.PP\n$" "" description "${description}")
string(TIMESTAMP today "%Y-%m-%d" UTC)  # SOURCE_DATE_EPOCH, when set, fixes it
file(WRITE "${OUTPUT}"
".TH PELLOMIR 1 \"${today}\" \"Pellomir ${VERSION}\" \"User Commands\"
.SH NAME
pellomir \\- browse a month of integrated orifice\\-meter charts
.SH SYNOPSIS
.B pellomir
${synopsis}
.SH DESCRIPTION
${description}.SH OPTIONS
${options}.SH FILES
.TP
.I $XDG_CONFIG_HOME/Pellomir/Pellomir.conf
Settings: the data root, the sort keys, and what the program remembers.
.TP
.I $XDG_DATA_HOME/Pellomir/marks/
Marks set on charts.
.SH ENVIRONMENT
.TP
.B QT_LOGGING_RULES
\\(dqpellomir.*=true\\(dq turns on the program's log (categories pellomir.data,
pellomir.images, pellomir.settings, pellomir.ui) on standard error.
")
