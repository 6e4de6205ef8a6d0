// Common controls: list view, page control and tab sheets, tab control and tab set, tool
// bar and tool buttons, status bar, tree view, and the system animation.
#pragma once

#include "ComCtrlsAnimate.h"
#include "ComCtrlsListView.h"
#include "ComCtrlsStatusBar.h"
#include "ComCtrlsTabs.h"
#include "ComCtrlsToolBar.h"
#include "ComCtrlsTreeView.h"
#include "Controls.h"
#include "Menus.h"
#include "StdCtrls.h"
