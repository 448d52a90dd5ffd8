/*
 * Defines four process-wide pointers, null until assigned; they own nothing.
 */
#include "option/OptionGlobals.h"

CHostApp* g_pHostApp = nullptr;
CHW_Base* g_pHardware = nullptr;
CDlgMain* g_pDlgMain = nullptr;
CVdpLog* g_pLogWindow = nullptr;
