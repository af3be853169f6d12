// An LV2 instrument that writes down what its host says of the transport: each block's
// length and every time:Position with its offset, one line each, to $TORVO_POSITION_LOG.
// It plays nothing. What a host sends can then be replayed to TORVO without the host.
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// An enum, because C needs a constant expression for the array sizes below.
enum { kKeys = 8 };
// This order is also the order of the columns on each position line, so whatever reads the log
// depends on it.
static const char* const kKeyUris[kKeys] = { LV2_TIME__frame, LV2_TIME__speed, LV2_TIME__bar, LV2_TIME__barBeat,
                                             LV2_TIME__beat, LV2_TIME__beatUnit, LV2_TIME__beatsPerBar,
                                             LV2_TIME__beatsPerMinute };

// The three port pointers belong to the host. The log file belongs to the instance, from
// instantiate to cleanup.
typedef struct
{
    const LV2_Atom_Sequence* in;
    LV2_Atom_Sequence* out;
    float* audio;
    FILE* log;
    LV2_URID sequence, object, blank, position, keys[kKeys], atomLong, atomInt, atomFloat, atomDouble;
} Log;

static LV2_Handle instantiate (const LV2_Descriptor* d, double rate, const char* path, const LV2_Feature* const* f)
{
    (void) d, (void) path;
    // The features end with a NULL entry. Without the URID map no event could be recognised, so
    // the instance is refused.
    const LV2_URID_Map* map = NULL;
    for (int i = 0; f[i] != NULL; ++i)
        if (strcmp (f[i]->URI, LV2_URID__map) == 0)
            map = (const LV2_URID_Map*) f[i]->data;
    if (map == NULL)
        return NULL;
    // Zeroed, so the ports are NULL until the host connects them, which run checks for.
    Log* l = (Log*) calloc (1, sizeof (Log));
    const char* where = getenv ("TORVO_POSITION_LOG");
    l->log = fopen (where != NULL ? where : "/dev/null", "w");
    if (l->log != NULL)
        fprintf (l->log, "rate %.0f\n", rate);
    // Mapped once here, so that run can compare integers instead of strings.
    l->sequence = map->map (map->handle, LV2_ATOM__Sequence);
    l->object = map->map (map->handle, LV2_ATOM__Object);
    l->blank = map->map (map->handle, LV2_ATOM__Blank);
    l->position = map->map (map->handle, LV2_TIME__Position);
    for (int k = 0; k < kKeys; ++k)
        l->keys[k] = map->map (map->handle, kKeyUris[k]);
    l->atomLong = map->map (map->handle, LV2_ATOM__Long);
    l->atomInt = map->map (map->handle, LV2_ATOM__Int);
    l->atomFloat = map->map (map->handle, LV2_ATOM__Float);
    l->atomDouble = map->map (map->handle, LV2_ATOM__Double);
    return l;
}

static void connect (LV2_Handle h, uint32_t port, void* data)
{
    Log* l = (Log*) h;
    if (port == 0)
        l->in = (const LV2_Atom_Sequence*) data;
    else if (port == 1)
        l->out = (LV2_Atom_Sequence*) data;
    else
        l->audio = (float*) data;
}

// Writes one column with a space before it: "-" for a key the host left out, "?" for an unexpected
// type. Nine and seventeen digits are enough to read a float and a double back exactly.
static void value (const Log* l, const LV2_Atom* a)
{
    if (a == NULL)
        fprintf (l->log, " -");
    else if (a->type == l->atomLong)
        fprintf (l->log, " %lld", (long long) ((const LV2_Atom_Long*) a)->body);
    else if (a->type == l->atomInt)
        fprintf (l->log, " %d", ((const LV2_Atom_Int*) a)->body);
    else if (a->type == l->atomFloat)
        fprintf (l->log, " %.9g", ((const LV2_Atom_Float*) a)->body);
    else if (a->type == l->atomDouble)
        fprintf (l->log, " %.17g", ((const LV2_Atom_Double*) a)->body);
    else
        fprintf (l->log, " ?");
}

static void run (LV2_Handle h, uint32_t n)
{
    Log* l = (Log*) h;
    if (l->audio != NULL)
        memset (l->audio, 0, n * sizeof (float));
    // An empty sequence: the size counts the body header alone, with no events after it. This
    // comes before the early return below, so the output is valid even without a log.
    if (l->out != NULL)
    {
        l->out->atom.type = l->sequence;
        l->out->atom.size = sizeof (LV2_Atom_Sequence_Body);
        l->out->body.unit = 0;
        l->out->body.pad = 0;
    }
    if (l->log == NULL || l->in == NULL)
        return;
    fprintf (l->log, "block %u\n", n);
    LV2_ATOM_SEQUENCE_FOREACH (l->in, ev)
    {
        // Blank is the older, deprecated object type, which some hosts still send.
        if (ev->body.type != l->object && ev->body.type != l->blank)
            continue;
        const LV2_Atom_Object* o = (const LV2_Atom_Object*) &ev->body;
        if (o->body.otype != l->position)
            continue;
        // Starts as NULL, so a key the query does not find prints as "-".
        const LV2_Atom* got[kKeys] = { 0 };
        LV2_Atom_Object_Query q[kKeys + 1];
        for (int k = 0; k < kKeys; ++k)
            q[k] = (LV2_Atom_Object_Query) { l->keys[k], &got[k] };
        // The query is read up to this end mark, hence one entry more than there are keys.
        q[kKeys] = (LV2_Atom_Object_Query) LV2_ATOM_OBJECT_QUERY_END;
        lv2_atom_object_query (o, q);
        // The event's offset in frames from the start of the block.
        fprintf (l->log, "position %lld", (long long) ev->time.frames);
        for (int k = 0; k < kKeys; ++k)
            value (l, got[k]);
        fprintf (l->log, "\n");
    }
}

static void cleanup (LV2_Handle h)
{
    Log* l = (Log*) h;
    if (l->log != NULL)
        fclose (l->log);
    free (l);
}

// The NULLs are activate, deactivate and extension_data, which LV2 lets a plugin leave out.
static const LV2_Descriptor kDescriptor = { "urn:smedjeborg:torvo-position-log", instantiate, connect, NULL, run, NULL,
                                            cleanup, NULL };

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // Hosts count up from 0 until they get NULL.
    return index == 0 ? &kDescriptor : NULL;
}
