/* A CAN library whose module the test scripts: every node answers, the channels' resistance
 * entries give a set polled value (their voltages 1 mV), the objects the test set answer as set,
 * the other entries fail, and the transmit PDOs are the ones the test queued, handed out once each
 * by HD_ReadPDOEx. Reads are counted per object. One thread at a time. */
#include <stdint.h>
#include <string.h>

enum { kQueueSize = 64, kObjects = 32, kMaxBytes = 64 };

struct stOBJECT {
    uint16_t index;
    uint8_t sub;
    int16_t status; /* the read's result; 0 answers with the bytes */
    uint16_t count;
    uint8_t bytes[kMaxBytes];
    int reads;
};

static struct stOBJECT s_objects[kObjects];
static int s_objectCount;

struct stPDO {
    uint8_t node, pdo;
    float value;
    double stamp;
};

static struct stPDO s_queue[kQueueSize];
static int s_head, s_count;
static float s_polled[4];

void ScriptedCan_Reset(void) {
    s_head = s_count = 0;
    memset(s_polled, 0, sizeof s_polled);
    s_objectCount = 0;
}

static struct stOBJECT* Find(uint16_t index, uint8_t sub, int create) {
    for (int i = 0; i < s_objectCount; ++i)
        if (s_objects[i].index == index && s_objects[i].sub == sub) return &s_objects[i];
    if (!create || s_objectCount == kObjects) return NULL;
    struct stOBJECT* o = &s_objects[s_objectCount++];
    memset(o, 0, sizeof *o);
    o->index = index;
    o->sub = sub;
    return o;
}

/* A read of the object gives `status`, and with status 0 the `count` bytes (a channel's
 * resistance set so replaces its polled value). 0 when set, 1 when the table is full. */
int ScriptedCan_SetObject(uint16_t index, uint8_t sub, int16_t status, const uint8_t* bytes, uint16_t count) {
    struct stOBJECT* o = Find(index, sub, 1);
    if (!o || count > kMaxBytes) return 1;
    o->status = status;
    o->count = count;
    if (count) memcpy(o->bytes, bytes, count);
    return 0;
}

/* How often the object was read since it was set; -1 for an object not set. */
int ScriptedCan_Reads(uint16_t index, uint8_t sub) {
    const struct stOBJECT* o = Find(index, sub, 0);
    return o ? o->reads : -1;
}

/* 0 when queued, 1 when the queue is full. */
int ScriptedCan_QueuePdo(uint8_t node, uint8_t pdo, float value, double stamp) {
    if (s_count == kQueueSize) return 1;
    struct stPDO* p = &s_queue[(s_head + s_count++) % kQueueSize];
    p->node = node;
    p->pdo = pdo;
    p->value = value;
    p->stamp = stamp;
    return 0;
}

/* The value a poll of channel 1..3 reads; bit 0 of its first byte is the ready flag. */
void ScriptedCan_SetPolled(int channel, float value) {
    if (channel >= 1 && channel <= 3) s_polled[channel] = value;
}

int16_t HD_InitBoard(uint16_t* board, int16_t a, uint16_t b, int16_t c, int16_t d) {
    (void)a, (void)b, (void)c, (void)d;
    *board = 0;
    return 0;
}
int16_t HD_InitInterface(uint16_t board, int16_t a, int16_t b) {
    (void)board, (void)a, (void)b;
    return 0;
}
int16_t HD_AddNode(uint16_t board, uint8_t node, int16_t a, int16_t b, int16_t c, int16_t d) {
    (void)board, (void)node, (void)a, (void)b, (void)c, (void)d;
    return 0;
}
int16_t HD_SearchNode(uint16_t board, uint8_t node) {
    (void)board, (void)node;
    return 0;
}
int16_t HD_SetOperational(uint16_t board, uint8_t node) {
    (void)board, (void)node;
    return 0;
}
int16_t HD_DeleteNode(uint16_t board, uint8_t node) {
    (void)board, (void)node;
    return 0;
}
int16_t HD_ReleaseBoard(uint16_t board) {
    (void)board;
    return 0;
}
int16_t HD_DefineCallbacks(uint16_t board, void (*callback)(uint32_t, uint32_t), int32_t a, int32_t b, int32_t c) {
    (void)board, (void)callback, (void)a, (void)b, (void)c;
    return 0;
}
int16_t HD_WriteSDO(uint16_t board, uint8_t node, int16_t mode, uint16_t index, uint8_t sub, uint16_t count,
                    const uint8_t* data, uint8_t* error) {
    (void)board, (void)node, (void)mode, (void)index, (void)sub, (void)count, (void)data, (void)error;
    return 0;
}
int16_t HD_CreatePDO(uint16_t board, uint8_t node, uint8_t pdo, int16_t a, int16_t b, int16_t c, int16_t d,
                     uint16_t cobId, int16_t e) {
    (void)board, (void)node, (void)pdo, (void)a, (void)b, (void)c, (void)d, (void)cobId, (void)e;
    return 0;
}
/* Looked up, never called by the driver. */
int16_t HD_ReadPDO(void) { return 1; }

int16_t HD_ReadSDO(uint16_t board, uint8_t node, int16_t mode, uint16_t index, uint8_t sub, uint16_t* count,
                   uint8_t* data, uint8_t* error) {
    (void)board, (void)node, (void)mode, (void)error;
    *count = 0;
    struct stOBJECT* o = Find(index, sub, 0);
    if (o) {
        ++o->reads;
        if (o->status != 0) return o->status;
        memcpy(data, o->bytes, o->count);
        *count = o->count;
        return 0;
    }
    static const float kVoltage_mV = 1.0f;
    const float* v = NULL;
    if (index >= 0x6001 && index <= 0x6003 && sub == 1) v = &s_polled[index - 0x6000];
    if (index >= 0x6011 && index <= 0x6013 && (sub == 8 || sub == 9)) v = &kVoltage_mV;
    if (!v) return 1;
    uint32_t bits;
    memcpy(&bits, v, sizeof bits);
    for (int i = 0; i < 4; ++i) data[i] = (uint8_t)(bits >> (8 * i));
    *count = 4;
    return 0;
}

int16_t HD_ReadPDOEx(uint16_t board, uint8_t* node, uint8_t* pdo, uint8_t* byte, float* value, double* stamp) {
    (void)board;
    if (s_count == 0) return 1;
    const struct stPDO* p = &s_queue[s_head];
    s_head = (s_head + 1) % kQueueSize;
    --s_count;
    *node = p->node;
    *pdo = p->pdo;
    *byte = 4;
    *value = p->value;
    *stamp = p->stamp;
    return 0;
}
