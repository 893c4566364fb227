#include "Managers/RoomManager.h"

#include <engine/Log.h>

void RoomManager::Log(const std::string& message, const std::string& color) {
    ew::Log::Info("<color=" + color + "> Room Manager : " + message + " </color>");
}
