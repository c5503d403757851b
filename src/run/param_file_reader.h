// The parameter file reader. The file is a line file of one fixed layout, not
// parsed as XML: two header lines, then one parameter per line, a self-closing
// element named after the key with its value in a Value attribute, e.g.
//     <nFFT Value="14"/>
// and a closing "</Root>" line.
//
// Each parameter line is taken as 512 characters (cut or blank-filled). On it
//     m = position of the first "<",  o = position of the first " Value",
//     u = position of the first 'Value="',  v = position of the LAST '"'
// (1-based, 0 when absent); the key is characters m+1 .. o-1 (32 characters),
// the value text characters u+7 .. v-1 (256 characters). At most 127
// parameter lines are read, and reading stops after a "</Root>" line.
//
// Numbers and the results file name are read as the first item of a free-form
// list: leading blanks and tabs are skipped, an item ends at a blank, tab,
// comma or slash, and a value that starts with a slash leaves the field as it
// was. Integers are optionally signed digits; a decimal point or an exponent
// in an integer is an error, not a truncation. Reals may carry a point and an
// E or D exponent in either case. Nothing else is a number: no repeat counts,
// no infinities or NaN, no hexadecimal forms, no exponent without its letter.
// A real nearer to zero than to the smallest denormal reads as a zero of its
// sign; one beyond the largest double cannot be read.
// A value that cannot be read ends the run with one report on standard error
// that names the key and the file.
#pragma once

#include "run/run_parameters.h"

#include <string>
#include <vector>

namespace boolsaxs {

// Reads the file named by `fileName32` (a blank-filled name; its trailing
// blanks are not part of it) into `params`. A missing file is created empty.
// When the file gives no parameter line (missing, unreadable, not a regular
// file, fewer than three lines) nothing is set; otherwise the fields that the
// file gives are set, and always SetOperation, LawParam1 and LawParam2.
//
// With `notes`, it receives one line (without the program's prefix) for each
// thing read in a way the writer of the file may not have meant: a file that
// was created empty, an element that is not a key (with the nearest key), a
// number or name of which only a leading part was read, a word that is not
// an accepted one, a key given twice, a key inside a comment, and a value of
// a scale in use that is absent. The values read are the same without them.
void ReadParamFile(const std::string& fileName32, RunParameters& params,
                   std::vector<std::string>* notes = nullptr);

}  // namespace boolsaxs
