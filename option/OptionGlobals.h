#pragma once
// The option's single instances, one per process. Install creates them and UnInstall destroys
// them; everything below the option receives what it uses from here through its constructor.
#include "core/OptionFlags.h"

class CHostApp;
class CHW_Base;
class CDlgMain;
class CVdpLog;

extern CHostApp* g_pHostApp;
extern CHW_Base* g_pHardware;
extern CDlgMain* g_pDlgMain;
extern CVdpLog* g_pLogWindow;
