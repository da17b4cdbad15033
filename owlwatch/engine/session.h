// The KV-3U session and the receive path shared by the poll threads and the answer
// decoding.
//
//  poll thread --step 0--> PAK_SET_CMD  (next request URL, or ping target, or "")
//  poll thread --step 1--> node's receive buffer --receive timer--> PAK_GET_INF
//  "no answer"           ---------------------------------------> PAK_GET_INF(has_answer=false)
//  PAK_GET_INF ---------> DEV_CHECK_ANS_OR_NO (link verdict, events) first
#pragma once

#include <string>

#include "node_model.h"

// The next request of a node for its poll thread's step 0: the full URL, the address to
// ping (ping kinds), or an empty text when nothing is due. Main thread.
std::string PAK_SET_CMD(int node, T3UDev& dev);

// One answer (has_answer) or one missing answer of an NK_3U / NK_REG node. Main thread.
void PAK_GET_INF(int node, T3UDev& dev, bool has_answer, const std::string& text);

// The link verdict from the no-answer counter: reports "Связь с устройством установлена"
// / "Потеря связи с устройством" on every change. Main thread.
void DEV_CHECK_ANS_OR_NO(int node, T3UDev& dev);
