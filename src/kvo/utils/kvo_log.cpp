#include "kvo_log.h"

#include "log/debug_print.h"

void kvoLog(const QString &line) { debugPrint(line); }
