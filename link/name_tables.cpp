#include "link/name_tables.h"

#include "link/app_state.h"
#include "link/controller_records.h"
#include "link/node.h"

const char* CommandWording(const char* name, const char* uhfName) {
    // The wording follows the node the pages show, not the node of the frame.
    bool uhf = g_pCurrentNode && g_pCurrentNode->m_config.m_nControllerType == kControllerTypeUhf;
    return uhf && uhfName ? uhfName : name;
}
