#include "Managers/SpawnPoints.h"
