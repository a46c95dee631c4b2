#pragma once
// Tone output of the tone player: beep() plays a square wave of the given
// frequency and blocks for the duration. The default sink plays on the ALSA
// "default" device and waits silently for the same time when no device opens.
// A frequency outside 37..32767 Hz fails at once without sound.
// Sinks are called from several threads at once.
class ToneSink
{
public:
    virtual ~ToneSink() = default;
    virtual bool beep(int frequency, int milliseconds) = 0;

    static bool playable(int frequency) { return frequency >= 37 && frequency <= 32767; }

    // The sink the tone player uses; never null. setInstance(nullptr) brings
    // the default sink back. The caller keeps ownership of an installed sink.
    static ToneSink* instance();
    static void setInstance(ToneSink* sink);
};
