/* A file with the CAN library's entry points and no behaviour: the binding only looks them up. */
int HD_InitBoard(void) { return 0; }
int HD_InitInterface(void) { return 0; }
int HD_AddNode(void) { return 0; }
int HD_SearchNode(void) { return 0; }
int HD_SetOperational(void) { return 0; }
int HD_DeleteNode(void) { return 0; }
int HD_ReleaseBoard(void) { return 0; }
int HD_DefineCallbacks(void) { return 0; }
int HD_ReadSDO(void) { return 0; }
int HD_WriteSDO(void) { return 0; }
int HD_CreatePDO(void) { return 0; }
int HD_ReadPDOEx(void) { return 0; }
#ifndef FAKE_NODELINK_PARTIAL
int HD_ReadPDO(void) { return 0; }
#endif
