"""The game pages the benchmarks serve, each a function of the run id, and the assets of the
network scenario's page. Every page sends the load beacon that the site (game_site.py) times."""

# Where every program under test starts the game; the site answers it with the current run's page.
GAME_URL = "https://game.localhost/play"


def _html(body, title="Game"):
    return ("<!doctype html><html><head><meta charset='utf-8'><title>%s</title>"
            "<meta name='viewport' content='width=device-width'></head>"
            "<body style='margin:0;background:#1b1712;color:#f3e7d3;font:16px sans-serif'>%s</body></html>"
            % (title, body))


# The load beacon carries the document's navigation timing: its time origin (wall clock, ms) and
# the phases after it, which split the time to the game into before and after the game page.
_BEACON = ("function beacon(ev){var b='';if(ev==='load'){try{var n=performance.getEntriesByType('navigation')[0];"
           "b=JSON.stringify({origin:performance.timeOrigin,requestStart:n.requestStart,"
           "responseEnd:n.responseEnd,domContentLoaded:n.domContentLoadedEventEnd,now:performance.now()});}catch(e){}}"
           "navigator.sendBeacon('/beacon?run=%(run)s&ev='+ev,b);}")
_REPORT = ("function report(o){o.run='%(run)s';"
           "fetch('/report?run=%(run)s',{method:'POST',body:JSON.stringify(o),keepalive:true});}")


def static_page(run, presence=False):
    """A small game page: text, a stylesheet's worth of layout, the load beacon. With `presence`
    it asks for Discord presence once loaded, as a game does."""
    script = (_BEACON % {"run": run}) + (
        "addEventListener('load',function(){beacon('load');%s});" % (
            "if(window.__desk)window.__desk.invoke('desk_presence',{details:'Resting at the inn',"
            "state:'Level 12'}).then(function(){beacon('presence')},function(e){beacon('presence-error')});"
            if presence else ""))
    body = ("<h1 style='margin:24px'>Quorvale</h1><p style='margin:24px'>The gates of the Ashen Vale "
            "open at dusk.</p><script>%s</script>" % script)
    return _html(body)


def canvas_page(run):
    """A game-like page: a full-window canvas redrawn on every animation frame; it reports its
    frame count once a second."""
    script = (_BEACON + _REPORT) % {"run": run} + r"""
var c=document.getElementById('c'),g=c.getContext('2d'),frames=0;
function size(){c.width=innerWidth;c.height=innerHeight;}
size();addEventListener('resize',size);
function draw(t){
  frames++;
  g.fillStyle='#1b1712';g.fillRect(0,0,c.width,c.height);
  for(var i=0;i<300;i++){
    var x=(Math.sin(t/900+i)*0.5+0.5)*(c.width-24),y=(Math.cos(t/1300+i*1.7)*0.5+0.5)*(c.height-24);
    g.fillStyle='hsl('+((i*7+t/20)%360)+',70%,55%)';g.fillRect(x,y,24,24);
  }
  g.fillStyle='#f3e7d3';g.font='20px sans-serif';g.fillText('frame '+frames,16,32);
  requestAnimationFrame(draw);
}
requestAnimationFrame(draw);
addEventListener('load',function(){beacon('load');
  setInterval(function(){report({frames:frames,t:performance.now()});},1000);});
"""
    return _html("<canvas id='c' style='display:block;width:100vw;height:100vh'></canvas><script>%s</script>"
                 % script)


def bridge_page(run, calls, warmup):
    """Calls desk_full_off (a no-op while windowed) `calls` times in sequence and reports every
    call's time. Served cross-origin isolated, which gives performance.now() its fine grain."""
    script = (_BEACON + _REPORT) % {"run": run} + r"""
addEventListener('load',function(){beacon('load');setTimeout(run,500);});
async function run(){
  var d=window.__desk;
  if(!d){report({kind:'bridge',error:'no bridge'});return;}
  try{
    for(var i=0;i<%(warmup)d;i++)await d.invoke('desk_full_off',{});
    var times=new Array(%(calls)d),all0=performance.now();
    for(var i=0;i<%(calls)d;i++){var t0=performance.now();await d.invoke('desk_full_off',{});
      times[i]=performance.now()-t0;}
    var total=performance.now()-all0;
    var grain=Infinity;for(var k=0;k<200;k++){var a=performance.now(),b;while((b=performance.now())===a){}
      grain=Math.min(grain,b-a);}
    report({kind:'bridge',times:times,total:total,grain:grain,isolated:!!self.crossOriginIsolated});
  }catch(e){report({kind:'bridge',error:String(e)});}
}
""" % {"calls": calls, "warmup": warmup}
    return _html("<p style='margin:24px'>bridge</p><script>%s</script>" % script)


def _png(seed, side):
    """A valid PNG of noise, `side` pixels square: incompressible, so its size is its cost."""
    import random
    import struct
    import zlib
    rnd = random.Random(seed)
    raw = b"".join(b"\0" + rnd.randbytes(side * 3) for _ in range(side))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 0)) + chunk(b"IEND", b""))


def _filler(seed, size):
    import random
    rnd = random.Random(seed)
    return "".join(rnd.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(size))


# The game page of the network scenario: like a game's entry page, a document that names a
# stylesheet and three scripts in its head and three images in its body, about 520 KB in all, so
# that how an engine spreads requests over connections shows. Made once, the same every run.
_ASSETS = None


def assets():
    global _ASSETS
    if _ASSETS is None:
        _ASSETS = {
            "/assets/style.css": ("text/css", ("body{margin:0}/*%s*/" % _filler(1, 30000)).encode()),
            "/assets/vendor.js": ("application/javascript", ("var vendorPad='%s';" % _filler(2, 160000)).encode()),
            "/assets/app.js": ("application/javascript", ("var appPad='%s';" % _filler(3, 110000)).encode()),
            "/assets/ui.js": ("application/javascript", ("var uiPad='%s';" % _filler(4, 40000)).encode()),
            **{f"/assets/tile{i}.png": ("image/png", _png(10 + i, 128)) for i in range(3)},
        }
    return _ASSETS


def assets_page(run):
    script = (_BEACON % {"run": run}) + "addEventListener('load',function(){beacon('load');});"
    head = ("<link rel='stylesheet' href='/assets/style.css'><script src='/assets/vendor.js'></script>"
            "<script src='/assets/app.js'></script>")
    body = ("<h1 style='margin:24px'>Quorvale</h1><p style='margin:24px'>%s</p>%s"
            "<script src='/assets/ui.js'></script><script>%s</script>" % (
                _filler(5, 30000), "".join(f"<img src='/assets/tile{i}.png' width=110 height=110>"
                                           for i in range(3)), script))
    return _html(body).replace("</head>", head + "</head>")


PAGES = {"static": static_page, "assets": assets_page}
