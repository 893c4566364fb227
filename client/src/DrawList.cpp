#include "DrawList.h"

namespace ew::client {

void GroupIntoBatches(const std::vector<BatchKey>& keys, std::vector<int>& order, std::vector<Batch>& batches,
                      bool consecutiveOnly) {
    batches.clear();
    order.clear();
    if (consecutiveOnly) {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (batches.empty() || !(batches.back().key == keys[i]))
                batches.push_back({keys[i], static_cast<int>(i), 0});
            ++batches.back().count;
            order.push_back(static_cast<int>(i));
        }
        return;
    }
    // Batch of each item, found by a linear scan of the batches seen so far: a frame has few distinct
    // keys (tens), so this beats hashing.
    std::vector<int> batchOf(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        int b = -1;
        for (size_t j = batches.size(); j-- > 0;)
            if (batches[j].key == keys[i]) {
                b = static_cast<int>(j);
                break;
            }
        if (b < 0) {
            b = static_cast<int>(batches.size());
            batches.push_back({keys[i], 0, 0});
        }
        batchOf[i] = b;
        ++batches[static_cast<size_t>(b)].count;
    }
    int start = 0;
    for (Batch& b : batches) {
        b.first = start;
        start += b.count;
        b.count = 0;
    }
    order.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        Batch& b = batches[static_cast<size_t>(batchOf[i])];
        order[static_cast<size_t>(b.first + b.count++)] = static_cast<int>(i);
    }
}

void WriteInstance(float* out, Vector3 position, Quaternion rotation, Vector3 scale) {
    WriteInstance(out, Matrix4x4::TRS(position, rotation, scale), rotation, scale);
}

void WriteInstance(float* out, const Matrix4x4& m, Quaternion rotation, Vector3 scale) {
    for (int i = 0; i < 16; ++i) out[i] = m.m[static_cast<size_t>(i)];
    // The normal matrix of a TRS transform: rotation times the inverse scale.
    Matrix4x4 r = Matrix4x4::Rotate(rotation);
    Vector3 inv(scale.x != 0 ? 1 / scale.x : 0, scale.y != 0 ? 1 / scale.y : 0,
                scale.z != 0 ? 1 / scale.z : 0);
    for (int c = 0; c < 3; ++c) {
        float k = c == 0 ? inv.x : c == 1 ? inv.y : inv.z;
        for (int row = 0; row < 3; ++row) out[16 + c * 3 + row] = r(row, c) * k;
    }
}

}  // namespace ew::client
