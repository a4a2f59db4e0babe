#include "handover/ReceiptServices.h"

TReceiptServices *receiptServices = nullptr;
void (*refreshAfterTransferHook)() = nullptr;
