// The sample creative's main movie. It reads config.xml from its own folder and shows what the
// entries hold: the title picture at the top, the picture below it, the sound in a loop, and a
// square whose speed is the slider's number and whose colour is the choice's value.
//
// A value that cannot be used (no entry, "NULL", a missing file, not a number, not a colour)
// leaves its part empty; the rest plays on.
//
// Paths: "\" and "/" both separate. A relative path is asked of the movie's folder as a relative
// URL. A full path (it starts with "/", as the studio's preview writes them) is asked as
// <scheme>://<host>/file/<full path>, on the scheme and host that served this movie, each part
// of the path percent-encoded as UTF-8: /tmp/crypt_sys/ 1.5/resource/x.png becomes
// <scheme>://<host>/file/tmp/crypt_sys/%201.5/resource/x.png.

import flash.Lib;
import flash.display.Bitmap;
import flash.display.DisplayObject;
import flash.display.Loader;
import flash.display.Shape;
import flash.display.Sprite;
import flash.events.Event;
import flash.events.IOErrorEvent;
import flash.events.SecurityErrorEvent;
import flash.media.Sound;
import flash.media.SoundChannel;
import flash.net.URLLoader;
import flash.net.URLRequest;

class Main extends Sprite {
  // Stage 640 x 480 (see the -swf-header in the build). The header's colour is black, which
  // fills what the player shows beyond the stage; the stage itself has this backdrop.
  static inline var STAGE_W = 640;
  static inline var STAGE_H = 480;
  static inline var BACKDROP = 0x1B243A;
  static inline var TITLE_X = 15;
  static inline var TITLE_Y = 10;
  static inline var TITLE_W = 610;
  static inline var TITLE_H = 177;
  static inline var PICTURE_X = 20;
  static inline var PICTURE_Y = 200;
  static inline var PICTURE_W = 320;
  static inline var PICTURE_H = 240;
  // The square runs to and fro along a lane right of the picture.
  static inline var LANE_LEFT = 360;
  static inline var LANE_RIGHT = 620;
  static inline var SQUARE_SIZE = 40;
  static inline var SQUARE_Y = 300;
  // Slider units: one unit moves the square 24 pixels a second (a pixel a frame at 24 fps).
  static inline var PIXELS_PER_UNIT_SECOND = 24.0;
  static inline var NO_COLOUR = 0xFFFFFF;

  var square:Shape;
  var speed = 0.0;
  var distance = 0.0;
  var last_time = 0;
  var sound:Sound;
  var channel:SoundChannel;

  static function main() {
    Lib.current.addChild(new Main());
  }

  public function new() {
    super();
    // Haxe's start-up code pins the stage to the top left; a movie is centred in the player,
    // with the band around it shared equally, as the player shows any movie.
    if (Lib.current.stage != null) Lib.current.stage.align = cast "";
    var backdrop = new Shape();
    backdrop.graphics.beginFill(BACKDROP);
    backdrop.graphics.drawRect(0, 0, STAGE_W, STAGE_H);
    backdrop.graphics.endFill();
    addChild(backdrop);
    square = new Shape();
    square.y = SQUARE_Y;
    paint_square(NO_COLOUR);
    addChild(square);
    place_square();
    last_time = Lib.getTimer();
    addEventListener(Event.ENTER_FRAME, on_frame);

    var loader = new URLLoader();
    loader.addEventListener(Event.COMPLETE, function(_) {
      try {
        read_config(Std.string(loader.data));
      } catch (e:Dynamic) {
        // A broken config.xml shows what was read before the fault.
      }
    });
    loader.addEventListener(IOErrorEvent.IO_ERROR, function(_) {});
    loader.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(_) {});
    try {
      loader.load(new URLRequest("config.xml"));
    } catch (e:Dynamic) {}
  }

  function read_config(text:String) {
    var root = Xml.parse(text).firstElement();
    if (root == null) return;
    var title = entry_value(root, "title_image");
    var picture = entry_value(root, "image");
    var slider = entry_value(root, "slider");
    var sound_path = entry_value(root, "sound");
    var colour = entry_value(root, "combo");

    if (title != null) show_picture(title, TITLE_X, TITLE_Y, TITLE_W, TITLE_H);
    if (picture != null) show_picture(picture, PICTURE_X, PICTURE_Y, PICTURE_W, PICTURE_H);
    if (slider != null && ~/^-?[0-9]+$/.match(slider)) {
      var units = Std.parseInt(slider);
      if (units != null) speed = units * PIXELS_PER_UNIT_SECOND;
    }
    var rgb = colour_of(colour);
    if (rgb >= 0) paint_square(rgb);
    if (sound_path != null) play_sound(sound_path);
  }

  // The value of the first entry of the kind: a direct child of the root with that type; the
  // value is the entry's first child (a choice's last), and only when that is text.
  static function entry_value(root:Xml, kind:String):Null<String> {
    for (entry in root.elements()) {
      if (entry.get("type") != kind) continue;
      var children = [for (c in entry) if (!is_blank(c)) c];
      if (children.length == 0) return null;
      var node = kind == "combo" ? children[children.length - 1] : children[0];
      if (node.nodeType != Xml.PCData && node.nodeType != Xml.CData) return null;
      var value = StringTools.trim(node.nodeValue);
      return value == "" ? null : value;
    }
    return null;
  }

  // White space between elements is no node of the configuration.
  static function is_blank(node:Xml):Bool {
    return node.nodeType == Xml.PCData && StringTools.trim(node.nodeValue) == "";
  }

  // "0xRRGGBB", "#RRGGBB" or "RRGGBB"; -1 for anything else.
  static function colour_of(value:Null<String>):Int {
    if (value == null) return -1;
    var re = ~/^(0x|#)?([0-9a-f]{6})$/i;
    if (!re.match(value)) return -1;
    var hex = re.matched(2);
    var rgb = 0;
    for (i in 0...hex.length) rgb = rgb * 16 + "0123456789abcdef".indexOf(hex.charAt(i).toLowerCase());
    return rgb;
  }

  // The URL a stored path is asked at, or null for no file.
  function url_of(path:String):Null<String> {
    var parts = path.split("\\").join("/").split("/");
    var name = parts[parts.length - 1];
    if (name == "" || name == "NULL") return null;
    var encoded = [for (p in parts) percent_encoded(p)].join("/");
    if (parts[0] != "") return encoded;
    return origin() + "/file" + encoded;
  }

  // Scheme and host of this movie's own URL; empty (a root-relative URL) when it has none.
  function origin():String {
    var url = try Lib.current.loaderInfo.url catch (e:Dynamic) null;
    if (url == null) return "";
    var start = url.indexOf("://");
    if (start < 0) return "";
    var end = url.indexOf("/", start + 3);
    return end < 0 ? url : url.substr(0, end);
  }

  static function percent_encoded(text:String):String {
    var bytes = haxe.io.Bytes.ofString(text);
    var out = new StringBuf();
    for (i in 0...bytes.length) {
      var b = bytes.get(i);
      var keep = (b >= "a".code && b <= "z".code) || (b >= "A".code && b <= "Z".code)
        || (b >= "0".code && b <= "9".code) || b == "-".code || b == ".".code || b == "_".code
        || b == "~".code;
      if (keep) out.addChar(b) else out.add("%" + StringTools.hex(b, 2));
    }
    return out.toString();
  }

  // Loads a picture and fits it into the box, keeping its proportions, centred.
  function show_picture(path:String, x:Float, y:Float, width:Float, height:Float) {
    var url = url_of(path);
    if (url == null) return;
    var loader = new Loader();
    var info = loader.contentLoaderInfo;
    info.addEventListener(Event.COMPLETE, function(_) {
      try {
        var content:DisplayObject = loader.content;
        if (Std.isOfType(content, Bitmap)) cast(content, Bitmap).smoothing = true;
        var w = content.width;
        var h = content.height;
        if (w <= 0 || h <= 0) return;
        var scale = Math.min(width / w, height / h);
        loader.scaleX = loader.scaleY = scale;
        loader.x = x + (width - w * scale) / 2;
        loader.y = y + (height - h * scale) / 2;
        addChildAt(loader, 1);  // above the backdrop, below the square
      } catch (e:Dynamic) {}
    });
    info.addEventListener(IOErrorEvent.IO_ERROR, function(_) {});
    info.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(_) {});
    try {
      loader.load(new URLRequest(url));
    } catch (e:Dynamic) {}
  }

  function play_sound(path:String) {
    var url = url_of(path);
    if (url == null) return;
    sound = new Sound();
    sound.addEventListener(Event.COMPLETE, function(_) loop_sound());
    sound.addEventListener(IOErrorEvent.IO_ERROR, function(_) {});
    try {
      sound.load(new URLRequest(url));
    } catch (e:Dynamic) {}
  }

  function loop_sound() {
    try {
      channel = sound.play(0, 1000);
      // Without a sound device there is no channel; then there is nothing to loop.
      if (channel != null) channel.addEventListener(Event.SOUND_COMPLETE, function(_) loop_sound());
    } catch (e:Dynamic) {}
  }

  function paint_square(rgb:Int) {
    var g = square.graphics;
    g.clear();
    g.beginFill(rgb);
    g.drawRect(0, 0, SQUARE_SIZE, SQUARE_SIZE);
    g.endFill();
  }

  // To and fro: the distance run so far, folded into the lane.
  function place_square() {
    var lane = LANE_RIGHT - LANE_LEFT - SQUARE_SIZE;
    var d = distance % (2 * lane);
    if (d < 0) d += 2 * lane;
    square.x = LANE_LEFT + (d <= lane ? d : 2 * lane - d);
  }

  function on_frame(_) {
    var now = Lib.getTimer();
    distance += speed * (now - last_time) / 1000;
    last_time = now;
    place_square();
  }
}
