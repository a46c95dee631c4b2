#include "platform/ToneSink.h"

#include <QAtomicPointer>
#include <QThread>
#include <QVector>

#include <cstdint>

#ifdef KDR_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace {

#ifdef KDR_HAVE_ALSA
// A machine without a sound device is normal here: keep the library's
// complaints about missing cards off the program's error output.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

// Plays a square wave on the ALSA "default" device; without a device it
// waits for the tone's duration in silence.
class AlsaToneSink : public ToneSink
{
public:
    AlsaToneSink()
    {
#ifdef KDR_HAVE_ALSA
        snd_lib_error_set_handler(&quietAlsa);
#endif
    }

    bool beep(int frequency, int milliseconds) override
    {
        if (!playable(frequency))
            return false;
        if (milliseconds <= 0)
            return true;
        if (!play(frequency, milliseconds))
            QThread::msleep(static_cast<unsigned long>(milliseconds));
        return true;
    }

private:
    static bool play(int frequency, int milliseconds)
    {
#ifdef KDR_HAVE_ALSA
        const unsigned int rate = 48000;
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
            return false;
        if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                               1, rate, 1, 50000) < 0) {
            snd_pcm_close(pcm);
            return false;
        }
        const qint64 frames = qint64(rate) * milliseconds / 1000;
        QVector<int16_t> samples(static_cast<int>(frames));
        // A square wave: the sign flips every half period.
        const double halfPeriod = double(rate) / (2.0 * frequency);
        for (qint64 i = 0; i < frames; ++i)
            samples[int(i)] = (qint64(double(i) / halfPeriod) % 2 == 0) ? 8000 : -8000;
        const int16_t* data = samples.constData();
        snd_pcm_sframes_t left = snd_pcm_sframes_t(frames);
        while (left > 0) {
            snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, snd_pcm_uframes_t(left));
            if (written < 0) {
                if (snd_pcm_recover(pcm, int(written), 1) < 0)
                    break;
                continue;
            }
            data += written;
            left -= written;
        }
        snd_pcm_drain(pcm);
        snd_pcm_close(pcm);
        return left <= 0;
#else
        Q_UNUSED(frequency);
        Q_UNUSED(milliseconds);
        return false;
#endif
    }
};

QAtomicPointer<ToneSink> installed;

// Never destroyed: a melody thread may still be playing while the process exits.
ToneSink* defaultSink()
{
    static ToneSink* const sink = new AlsaToneSink;
    return sink;
}

} // namespace

ToneSink* ToneSink::instance()
{
    ToneSink* sink = installed.loadAcquire();
    return sink ? sink : defaultSink();
}

void ToneSink::setInstance(ToneSink* sink)
{
    installed.storeRelease(sink);
}
