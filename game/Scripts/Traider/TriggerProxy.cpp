/*
 * Relays trigger entries to the trader without inspecting the collider.
 */
#include "Traider/TriggerProxy.h"

#include "Traider/Trader.h"

void TriggerProxy::OnTriggerEnter(ew::Collider* other) {
    Trader* t = trader.get();
    // Entries are dropped once HideTrader clears `_IsActive`.
    if (!t || !t->_IsActive) return;
    t->OnTriggerFromProxy(other);
}
