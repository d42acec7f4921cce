#pragma once
// Numbers written for machines (engine vectors, filter graphs, property lists, files read back)
// never follow the user's locale: the process keeps the C locale's numeric rules, whatever
// LC_NUMERIC, LC_ALL or LANG say. QCoreApplication takes every locale category from the
// environment when it is made, so each program calls this right after making it. Texts and
// dates keep the user's other locale categories.

void KWUseMachineNumbers();
