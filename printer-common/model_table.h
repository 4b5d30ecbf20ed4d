#pragma once

#include "model_list.h"

#include <QString>

// USB ids of the first row whose URI key, followed by "?", occurs in `port`
// (case-sensitive). No row found: false, vid and pid untouched.
bool GetPrinterVidPid(const QString& port, int& vid, int& pid);
